/*
 * Stores a JSON record in an undo step's action name and reads it back when the step is undone or
 * redone. The outermost prepareToUndo captures the active image's details before the change, and
 * the matching finalizeUndoWithTitle writes them into the name with the details after it. Later
 * startUndo or startRedo parks the details parsed from the name, and finishToUndoOrRedoWithImage
 * passes them to the image. All of this shares one static state, whichever undo manager is passed
 * in.
 */
#include "engine/properties/NSUndoManagerDetails.h"

#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivPropertiesImage.h"

#include "platform/UndoManager.h"

#include <QJsonDocument>

namespace {

struct DetailsState {
    int undoNestingLevel = 0;
    // Set only when the outermost bracket opened during an undo or redo; finalizeUndoWithTitle
    // then reuses this name instead of building a new record.
    std::optional<QString> savedActionName;
    std::optional<QJsonObject> capturedUndoDetails;
    std::optional<QJsonObject> pendingDetails;
    bool removingUndo = false;
};

DetailsState& state() {
    static DetailsState current;
    return current;
}

// Without an image the result is an empty object, so a record still has both details entries and
// reading them gives an empty object rather than none.
QJsonObject currentDetails(const std::shared_ptr<KivPropertiesImage>& image) {
    return image ? image->undoDetails() : QJsonObject();
}

std::optional<QJsonObject> objectEntry(const QString& actionName, const QString& key) {
    const auto record = dictFromJSONString(actionName);
    if (!record) return std::nullopt;
    const QJsonValue value = record->value(key);
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

std::optional<QString> titleOf(const QString& actionName) {
    const auto record = dictFromJSONString(actionName);
    // Text that does not parse as an object, such as a plain "Move", is itself the title.
    if (!record) return actionName;
    const QJsonValue title = record->value(QStringLiteral("title"));
    return title.isString() ? std::optional<QString>(title.toString()) : std::nullopt;
}

}  // namespace

void prepareToUndo(UndoManager& undoManager) {
    // Returns without raising the level, and finalizeUndoWithTitle skips its decrement under the
    // same test, so registration must be in the same state at both ends of a bracket.
    if (!undoManager.isUndoRegistrationEnabled()) return;
    DetailsState& s = state();
    if (s.undoNestingLevel == 0) {
        if (undoManager.isUndoing())
            s.savedActionName = undoManager.undoActionName();
        else if (undoManager.isRedoing())
            s.savedActionName = undoManager.redoActionName();
        else
            s.savedActionName.reset();
        // Captured at level 0 only, so a nested bracket cannot replace the state from before the
        // whole change. The assignment also overwrites a capture left unused by a bracket that
        // kept its saved name.
        const auto active = KivActiveImage::activeImage();
        s.capturedUndoDetails = active ? std::optional<QJsonObject>(active->undoDetails()) : std::nullopt;
    }
    ++s.undoNestingLevel;
}

bool isPreparedToUndo(const UndoManager&) {
    return state().undoNestingLevel > 0;
}

void finalizeUndoWithTitle(UndoManager& undoManager, const std::optional<QString>& title,
                           const std::shared_ptr<KivPropertiesImage>& image,
                           const std::optional<QJsonObject>& auxData) {
    if (!undoManager.isUndoRegistrationEnabled()) return;
    DetailsState& s = state();
    // At level 2 or more the title and auxiliary data passed in are dropped and only the level
    // falls; at level 0, with no bracket open, no name is set.
    if (s.undoNestingLevel == 1) {
        undoManager.setActionName(s.savedActionName ? *s.savedActionName : JSONWithTitle(title, image, auxData));
        s.savedActionName.reset();
    }
    if (s.undoNestingLevel > 0) --s.undoNestingLevel;
}

QString JSONWithTitle(const std::optional<QString>& title, const std::shared_ptr<KivPropertiesImage>& image,
                      const std::optional<QJsonObject>& auxData) {
    DetailsState& s = state();
    QJsonObject record;
    if (title) record.insert(QStringLiteral("title"), *title);
    // The capture is used up here, so a second call in the same bracket would record the image's
    // current details as the undo details too.
    if (s.capturedUndoDetails) {
        record.insert(QStringLiteral("undoDetails"), *s.capturedUndoDetails);
        s.capturedUndoDetails.reset();
    } else {
        record.insert(QStringLiteral("undoDetails"), currentDetails(image));
    }
    // Read at the time of the call, so the change must already have been made to the image.
    record.insert(QStringLiteral("redoDetails"), currentDetails(image));
    if (auxData) record.insert(QStringLiteral("auxData"), *auxData);
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> dictFromJSONString(const QString& string) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(string.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<QString> undoTitle(const UndoManager& undoManager) {
    return titleOf(undoManager.undoActionName());
}

std::optional<QString> redoTitle(const UndoManager& undoManager) {
    return titleOf(undoManager.redoActionName());
}

std::optional<QJsonObject> undoAuxData(const UndoManager& undoManager) {
    return objectEntry(undoManager.undoActionName(), QStringLiteral("auxData"));
}

std::optional<QJsonObject> redoAuxData(const UndoManager& undoManager) {
    return objectEntry(undoManager.redoActionName(), QStringLiteral("auxData"));
}

std::optional<QJsonObject> undoDetails(const UndoManager& undoManager) {
    return objectEntry(undoManager.undoActionName(), QStringLiteral("undoDetails"));
}

std::optional<QJsonObject> redoDetails(const UndoManager& undoManager) {
    return objectEntry(undoManager.redoActionName(), QStringLiteral("redoDetails"));
}

void startUndo(UndoManager& undoManager) {
    state().pendingDetails = undoDetails(undoManager);
}

void startRedo(UndoManager& undoManager) {
    state().pendingDetails = redoDetails(undoManager);
}

void finishToUndoOrRedoWithImage(UndoManager&, const std::shared_ptr<KivPropertiesImage>& image) {
    // Moving from an optional leaves it engaged, hence the reset below. The state is cleared even
    // without an image, so old details cannot reach a later undo.
    std::optional<QJsonObject> details = std::move(state().pendingDetails);
    state().pendingDetails.reset();
    if (image) image->updateFromUndoDetails(details);
}

void startRemovingUndo(UndoManager&) {
    // A plain flag, not a count: the first finishRemovingUndo ends the removal even if it was
    // started twice.
    state().removingUndo = true;
}

void finishRemovingUndo(UndoManager&) {
    state().removingUndo = false;
}

bool isRemovingUndo(const UndoManager&) {
    return isRemovingUndo();
}

bool isRemovingUndo() {
    return state().removingUndo;
}

void resetUndoDetailsState() {
    state() = DetailsState();
}
