/*
 * Keeps a text field and one integer setting in step and passes two of the settings on to open
 * documents. When an edit ends, validateNumberOfSteps parses and clamps the text, writes it back
 * to the field and calls valueChanged, which reads the field again, stores the number and then
 * notifies the documents.
 */
#include "app/shell/MVPrefGenericTextFieldCell.h"

#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVSettings.h"
#include "platform/UndoManager.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

// A maximum below the minimum is raised to it, since std::clamp needs its bounds in order.
MVPrefGenericTextFieldCell::MVPrefGenericTextFieldCell(const QString& caption, const QString& settingsName,
                                                       qint64 minValue, qint64 maxValue, QWidget* parent)
    : MVPrefTextFieldCell(caption, parent), minValue_(minValue), maxValue_(std::max(minValue, maxValue)) {
    setAllowedCharacters(QStringLiteral("0123456789-"));
    setSettingsName(settingsName);
}

void MVPrefGenericTextFieldCell::setSettingsName(const QString& settingsName) {
    settingsName_ = settingsName;
    updateValue();
}

void MVPrefGenericTextFieldCell::updateValue() {
    if (settingsName_.isEmpty()) return;
    textField()->setText(QString::number(MVSettings::integerForKey(settingsName_)));
}

// Parsing stops at the first character that is not a digit, so " -12abc" gives -12.
qint64 MVPrefGenericTextFieldCell::integerValue(const QString& text) {
    int at = 0;
    while (at < text.size() && text.at(at).isSpace()) ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+')))
        negative = text.at(at++) == QLatin1Char('-');
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; at < text.size() && text.at(at).isDigit(); ++at) {
        const int digit = text.at(at).digitValue();
        // Tested before multiplying, so the next step cannot overflow: after 922337203685477580 a
        // 7 still fits and gives the limit, while an 8 returns it early. The negative end is
        // -limit, one above the type's minimum.
        if (value > (limit - digit) / 10) return negative ? -limit : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// With limits 1 to 100, "250" is shown and stored as 100 and the result is false, because the
// typed number was changed.
bool MVPrefGenericTextFieldCell::validateNumberOfSteps() {
    const qint64 typed = integerValue(textField()->text());
    const qint64 value = std::clamp(typed, minValue_, maxValue_);
    // The field shows the number stored, also when the text held more than a number.
    textField()->setText(QString::number(value));
    valueChanged();
    return value == typed;
}

void MVPrefGenericTextFieldCell::valueChanged() {
    if (settingsName_.isEmpty()) return;
    const qint64 value = std::clamp(integerValue(textField()->text()), minValue_, maxValue_);
    // The limits are 64-bit but the setting is stored as 32-bit, so a larger value is held at the
    // 32-bit end instead of wrapping.
    const auto stored = static_cast<qint32>(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    MVSettings::setInteger(stored, settingsName_);
    const auto documents = MVDocumentControllerInterface::shared();
    if (!documents) return;
    // Undo managers are handed the new number directly; for autosaving, the documents are only
    // told to update, after the setting has been written.
    if (settingsName_ == MVSettingUndoStepsKey) {
        for (const auto& document : documents->documents())
            if (const auto manager = document ? document->imageUndoManager() : nullptr) manager->setLevelsOfUndo(stored);
    } else if (settingsName_ == MVSettingDocumentAutosavingPeriod) {
        for (const auto& document : documents->documents())
            if (document) document->updatePeriodicAutosavingProperties();
    }
}
