/*
 * Deforms the selected layers under a brush, working through the active document. Activation opens
 * a temporary undo manager and starts elastifying; pointer moves then become evenly spaced stamps
 * in elastifyAtLocation(), and in modes that need no drag direction a timer repeats the stamp
 * while the pointer rests. Moves and timer share lastElastifyLocation_, and elastified_ tells the
 * end of the gesture whether an undo step is due. done() applies the result and cancel() leaves
 * without applying it; deactivate() closes what activate() opened.
 */
#include "engine/tools/KivElastifyTool.h"

#include "engine/document/KivImage3.h"
#include "engine/graph/KivElastifyPaintOperation.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"
#include "engine/tools/KivToolSettings.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace {

const QString kMode = QStringLiteral("mode");
const QString kInterpolation = QStringLiteral("interpolation");
const QString kClampedEdges = QStringLiteral("clampedEdges");
const QString kReconstruct = QStringLiteral("reconstruct");
const QString kResetElastifyTool = QStringLiteral("resetElastifyTool");
const QString kUndo = QStringLiteral("undo");
const QString kRedo = QStringLiteral("redo");
// Used when the user defaults hold no undo step count.
constexpr int kDefaultUndoSteps = 20;

// Mode 3 gives "size3". propertyChanged() recognises these keys by their length of five, so mode
// numbers must stay single digits.
QString sizeKey(int64_t mode) { return QStringLiteral("size%1").arg(mode); }
QString strengthKey(int64_t mode) { return QStringLiteral("strength%1").arg(mode); }

// The brush size each mode starts with, as a fraction of the layer's longer side.
float defaultSizeForMode(int64_t mode) {
    switch (mode) {
        case KivElastifyTool::Smudge: return 0.15f;
        case KivElastifyTool::Shift:
        case KivElastifyTool::Remove: return 0.2f;
        default: return 0.3f;
    }
}

}  // namespace

const KivElastifyTool::KeyCommand KivElastifyTool::KeyCommands[4] = {
    {DecreaseBrushSizeKey, Qt::Key_BracketLeft, "Decrease Brush Size"},
    {IncreaseBrushSizeKey, Qt::Key_BracketRight, "Increase Brush Size"},
    {DoneKey, Qt::Key_Return, "Done"},
    {CancelKey, Qt::Key_Escape, "Cancel"},
};

// Keypad Enter counts as Return. A key outside the table gives -1, which keyDown() leaves
// unhandled.
int KivElastifyTool::keyCodeForQtKey(int qtKey) {
    if (qtKey == Qt::Key_Enter) qtKey = Qt::Key_Return;
    for (const KeyCommand& command : KeyCommands)
        if (command.qtKey == qtKey) return command.keyCode;
    return -1;
}

const KivToolClass& KivElastifyTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivElastifyTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivElastifyTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Elastify), QStringLiteral("elastify"));
    return c;
}

void KivElastifyTool::buildProperties() {
    KivTool::buildProperties();
    KivProperties& p = *properties();
    KivAddToolOptions(p, {{"mode", "Mode", KivToolOption::Choice, 1, 8, 1, 0, "elastifyModesPresetContainer"}});
    // Strength and size are kept per mode, so switching modes brings back that mode's own values.
    for (int64_t mode = Smudge; mode <= Smooth; ++mode) {
        // The byte arrays are named locals because the options hold bare pointers into them, which
        // must stay valid through the call below.
        const QByteArray strength = strengthKey(mode).toLatin1();
        const QByteArray size = sizeKey(mode).toLatin1();
        KivAddToolOptions(p, {{strength.constData(), "Strength", KivToolOption::Percent, 0.01f, 1, 1, 0.01f},
                              {size.constData(), "Size", KivToolOption::Percent, 0.001f, 1, defaultSizeForMode(mode),
                               0.01f}});
        p.propertyForKey(QString::fromLatin1(size))->setPxUnitDecimalPlaces(2);
    }
    KivAddToolOptions(p, {{"interpolation", "Interpolation", KivToolOption::Choice, 1, 5, 2, 0,
                           "interpolationsContainer"},
                          {"clampedEdges", "Clamped Edges", KivToolOption::Choice, 0, 1, 0}});
    p.propertyForKey(kInterpolation)->setSave(false);
    // Held weakly so that the actions don't keep the tool alive. shared_from_this() also means the
    // tool must already be owned by a shared pointer here, so this can't run from the constructor.
    const std::weak_ptr<KivActionTarget> target = std::dynamic_pointer_cast<KivActionTarget>(shared_from_this());
    for (const QString& action : {kReconstruct, kResetElastifyTool, kUndo, kRedo}) p.addAction(action, target);
}

void KivElastifyTool::performAction(const QString& actionName) {
    if (actionName == kReconstruct)
        reconstruct();
    else if (actionName == kResetElastifyTool)
        resetElastifyTool();
    else if (actionName == kUndo)
        undo();
    else if (actionName == kRedo)
        redo();
}

bool KivElastifyTool::forceBrushCursor() const { return KivToolSettings::boolForKey(KivToolSettings::ShowCursorKey); }

// --- Settings ------------------------------------------------------------------------------------------

int64_t KivElastifyTool::mode() const { return properties()->integerForKey(kMode); }

float KivElastifyTool::sizeForCurrentMode() const { return properties()->floatForKey(sizeKey(mode())); }

float KivElastifyTool::strengthForCurrentMode() const { return properties()->floatForKey(strengthKey(mode())); }

bool KivElastifyTool::useTimerForCurrentMode() const { return !needsVectorForCurrentMode(); }

// These two modes push along the drag, so a resting pointer gives them nothing to do. This one
// test also decides whether the timer runs.
bool KivElastifyTool::needsVectorForCurrentMode() const {
    const int64_t m = mode();
    return m == Smudge || m == Shift;
}

int64_t KivElastifyTool::elastifyInterpolation() const { return properties()->integerForKey(kInterpolation); }

bool KivElastifyTool::elastifyClampedEdges() const { return properties()->boolForKey(kClampedEdges); }

// --- Activation ----------------------------------------------------------------------------------------------

void KivElastifyTool::activate() {
    KivTool::activate();
    // Opened before the layer check, so undo(), redo() and canDone() have a manager even when no
    // layer is selected and elastifying never starts.
    startTempUndoManager();
    const QVariant steps = UserDefaults::standardUserDefaults()->objectForKey(KivImage3::UndoStepsSettingKey);
    tempUndoManager()->setLevelsOfUndo(steps.isValid() ? steps.toInt() : kDefaultUndoSteps);
    const auto document = KivToolDocument::active();
    if (!document || !document->hasSelectedLayers()) return;
    document->startLayerModification();
    document->startElastifying();
    // A fresh field has no deformation to remove or smooth.
    if (mode() == Remove || mode() == Smooth) properties()->setFloat(Smudge, kMode);
    // Comes after the mode may have been switched, since the cursor follows the current mode's
    // size.
    updateCursor();
}

void KivElastifyTool::deactivate() {
    endTempUndoManager();
    KivTool::deactivate();
    endPaintingTimer();
    const auto document = KivToolDocument::active();
    if (!document) return;
    // Elastifying ends before the layer modification that encloses it, the reverse of the order in
    // activate().
    document->endElastifying();
    if (document->hasSelectedLayers()) {
        document->finishLayerModification();
        document->updateCanvasContent();
    }
}

// --- Touches -------------------------------------------------------------------------------------------------

void KivElastifyTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    elastified_ = false;
    // The first stamp measures its movement from here, and the timer stamps here if the pointer
    // never moves.
    if (event) lastElastifyLocation_ = event->snappedLocation();
    startPaintingTimer();
}

void KivElastifyTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event) return;
    elastifyAtLocation(event->snappedLocation(), event->prevSnappedLocation());
    // Restarting after each move makes the timer count from the latest movement, so it fires only
    // once the pointer has paused.
    startPaintingTimer();
}

void KivElastifyTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    (void)event;
    // Stopped first, so no timer stamp can land after the undo step has been recorded.
    endPaintingTimer();
    const auto document = KivToolDocument::active();
    if (document) {
        document->updateCanvasContent();
        // A gesture that stamped nothing, such as a tap in a mode that needs a direction, adds no
        // empty undo step.
        if (elastified_) document->elastifyAddUndoStep();
    }
    updateControls();
}

// Unlike endWithEvent(), records no undo step. The timer must stop here too, or it would go on
// stamping after the gesture is gone.
bool KivElastifyTool::revokeWithEvent(const std::shared_ptr<KivEvent>& event) {
    (void)event;
    endPaintingTimer();
    elastified_ = false;
    return true;
}

// Stamps along the segment from prevLocation at every eighth of the brush size. With size 80 the
// spacing is 10, so a move of 25 stamps at 0, 10 and 20; the remaining 5 is left to the next move.
// Equal points mean a stamp in place, which runs the loop once with a zero movement, except in
// Smooth.
void KivElastifyTool::elastifyAtLocation(CGPoint location, CGPoint prevLocation) {
    const bool inPlace = CGPointEqualToPoint(location, prevLocation);
    if (inPlace && needsVectorForCurrentMode()) return;
    const auto document = KivToolDocument::active();
    if (!document) return;
    elastified_ = true;
    const int64_t m = mode();
    const float strength = strengthForCurrentMode();
    const float size = static_cast<float>(document->elastifySizeInLayerPixels());
    const CGPoint d = CGPointMake(location.x - prevLocation.x, location.y - prevLocation.y);
    const double length = std::hypot(d.x, d.y);
    const double spacing = size * 0.125;
    // A spacing of nothing would never leave the start.
    if (!(spacing > 0) && !inPlace) return;
    double travelled = 0;
    do {
        const CGPoint c = inPlace || length == 0 ? prevLocation
                                                 : CGPointMake(prevLocation.x + d.x * (travelled / length),
                                                               prevLocation.y + d.y * (travelled / length));
        travelled += spacing;
        // Raised once the next stamp would reach or pass the end, so earlier stamps skip the
        // refresh. When the length is an exact multiple of the spacing, the last two stamps both
        // raise it: for 20 at spacing 10, those at 10 and 20.
        const bool refresh = travelled >= length;
        const CGPoint previous = lastElastifyLocation_;
        lastElastifyLocation_ = c;
        if (m == Smooth) {
            // Smooth ignores the drag and makes two passes with opposite unit vectors; only the
            // second may ask for a refresh.
            document->elastifyAtLocation(c, strength, size, CGPointMake(1, 0), m, false);
            document->elastifyAtLocation(c, strength, size, CGPointMake(-1, 0), m, refresh);
        } else {
            // Measured from the previous stamp, even one from an earlier move. After stamps at 0,
            // 10 and 20 of a 25 long move, the next move's first stamp at 25 carries the missing
            // 5, so no movement is lost between events. The direction is the current segment's.
            const double moved = std::hypot(c.x - previous.x, c.y - previous.y);
            const CGPoint vector =
                length > 0 ? CGPointMake(d.x / length * moved, d.y / length * moved) : CGPointZero;
            document->elastifyAtLocation(c, strength, size, vector, m, refresh);
        }
    } while (travelled <= length && !inPlace && length > 0);
}

// --- Rest timer ------------------------------------------------------------------------------------------------

void KivElastifyTool::startPaintingTimer() {
    // Cancelling first keeps at most one timer pending, and also stops an old one when the mode no
    // longer uses it.
    endPaintingTimer();
    if (!useTimerForCurrentMode()) return;
    // The weak capture lets the tool be destroyed while a timer is pending; the callback then does
    // nothing.
    paintingTimer_ = MainTimer::scheduledTimer(PaintingTimerInterval, [weak = std::weak_ptr<KivElastifyTool>(
                                                                           std::static_pointer_cast<KivElastifyTool>(
                                                                               shared_from_this()))] {
        if (const auto self = weak.lock()) self->paintingTimerAction();
    });
}

void KivElastifyTool::endPaintingTimer() {
    if (paintingTimer_) paintingTimer_->invalidate();
    paintingTimer_.reset();
}

void KivElastifyTool::paintingTimerAction() {
    // The mode can change between scheduling and firing, so it is tested again.
    if (!useTimerForCurrentMode()) {
        endPaintingTimer();
        return;
    }
    elastifyAtLocation(lastElastifyLocation_, lastElastifyLocation_);
    // The timer repeats while the finger rests.
    if (paintingTimer_) startPaintingTimer();
}

// --- Brush size keys --------------------------------------------------------------------------------------------

int32_t KivElastifyTool::brushSizeIncrementStepForSize(int32_t size) {
    const int32_t step = size < 1000 ? 100 : size < 2000 ? 200 : size < 5000 ? 500 : 1000;
    return step - size % step;
}

// The bounds are inclusive here, unlike in the increment, so a boundary size steps down by the
// finer step below it: 1000 goes down to 900 but up to 1200. Off the grid only the remainder is
// removed, so 1500 becomes 1400.
int32_t KivElastifyTool::brushSizeDecrementStepForSize(int32_t size) {
    const int32_t step = size <= 1000 ? 100 : size <= 2000 ? 200 : size <= 5000 ? 500 : 1000;
    const int32_t rest = size % step;
    return rest == 0 ? step : rest;
}

void KivElastifyTool::increaseBrushSize() {
    const float size = sizeForCurrentMode();
    // Rounded rather than truncated, because a float product can fall just short of the whole
    // number and would then seem to lie off the step grid.
    const auto n = static_cast<int32_t>(std::lround(size * 10000.0f));
    properties()->setFloat(size + float(brushSizeIncrementStepForSize(n)) / 10000.0f, sizeKey(mode()));
}

void KivElastifyTool::decreaseBrushSize() {
    const float size = sizeForCurrentMode();
    const auto n = static_cast<int32_t>(std::lround(size * 10000.0f));
    properties()->setFloat(size - float(brushSizeDecrementStepForSize(n)) / 10000.0f, sizeKey(mode()));
}

// --- Undo and the end of elastifying -------------------------------------------------------------------------------

void KivElastifyTool::undo() {
    if (const auto& manager = tempUndoManager(); manager && manager->canUndo()) manager->undo();
}

void KivElastifyTool::redo() {
    if (const auto& manager = tempUndoManager(); manager && manager->canRedo()) manager->redo();
}

// There is something to apply only while the temporary undo manager holds a step that can be
// undone.
bool KivElastifyTool::canDone() const {
    const auto& manager = tempUndoManager();
    return manager && manager->canUndo();
}

void KivElastifyTool::done() {
    const auto document = KivToolDocument::active();
    if (!document) return;
    // The switch to the previous tool is passed as a callback rather than made right here, because
    // deactivate() ends the elastifying that is being applied.
    document->applyElastifyingWithUndoTitle(QStringLiteral("Elastify"), [] {
        if (const auto container = KivPresetManager::sharedInstance()->existingToolsContainer())
            container->setActiveToolToPrevious();
    });
}

// Applies nothing; the clean-up is left to deactivate() when the tool changes.
void KivElastifyTool::cancel() {
    if (const auto container = KivPresetManager::sharedInstance()->existingToolsContainer())
        container->setActiveToolToPrevious();
}

// Resets the document's deformation and leaves the tool's settings alone, whereas
// resetElastifyTool() goes through the tools container.
void KivElastifyTool::reconstruct() {
    if (const auto document = KivToolDocument::active()) document->resetElastifying();
}

void KivElastifyTool::resetElastifyTool() {
    if (const auto container = KivPresetManager::sharedInstance()->existingToolsContainer())
        container->resetActiveTool();
}

// --- Changes, cursor and keys -----------------------------------------------------------------------------------

void KivElastifyTool::propertyChanged(const std::optional<QString>& key) {
    if (key && isActive()) {
        const auto document = KivToolDocument::active();
        // These settings affect how the existing deformation is shown, so it is refreshed without
        // waiting for another stroke.
        if (*key == kClampedEdges || *key == kInterpolation) {
            if (document) document->refreshElastifying();
        } else if ((key->size() == 5 && key->startsWith(QStringLiteral("size"))) || *key == kMode) {
            updateCursor();
            if (document) document->redrawCursor();
        }
    }
    // The base class hears of every change, including those without a key or while the tool is
    // inactive.
    KivTool::propertyChanged(key);
}

// Converts the brush size from layer pixels to screen points. Size 100 at zoom 0.5 on a screen of
// scale 2 gives 25, less a half is 24.5, which rounds to 25. The result never drops below 2, so a
// tiny brush keeps a visible cursor, and without an elastify merger the size is taken as 10.
CGSize KivElastifyTool::circleCursorScreenSize() const {
    const auto document = KivToolDocument::active();
    const double a = document && document->hasElastifyMerger() ? document->elastifySizeInLayerPixels() : 10.0;
    const double zoom = document ? document->zoom() : 1.0;
    const double d = std::max(std::round(a * zoom * (1.0 / MainScreen::scale()) - 0.5), 2.0);
    return CGSizeMake(d, d);
}

QVariantList KivElastifyTool::keyCommands() const {
    QVariantList commands;
    for (const KeyCommand& command : KeyCommands)
        commands.append(QVariant(QVariantList{command.keyCode, NoModifierKeyCommand, QString::fromLatin1(command.title)}));
    return commands;
}

// Expects the tool's own key codes; Qt keys go through keyCodeForQtKey() first. True means the key
// was recognised, even if the command found nothing to do.
bool KivElastifyTool::keyDown(int key) {
    switch (key) {
        case DecreaseBrushSizeKey: decreaseBrushSize(); return true;
        case IncreaseBrushSizeKey: increaseBrushSize(); return true;
        case DoneKey: done(); return true;
        case CancelKey: cancel(); return true;
        default: return false;
    }
}
