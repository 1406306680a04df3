// KivTextTool: taps that add or edit text layers, the frame, move and width
// handles, and the tool's undo steps while editing.

#include "engine/tools/KivTextTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/tools/KivDotTextMoveHelper.h"
#include "engine/tools/KivDotTextWidthHelper.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivRectangleHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

// Turns taps, handle drags and typing into changes on the active text layer and into steps on a
// temporary undo manager. A tap starts or ends a typing session. Starting one posts a request to
// the editing view and then builds the handles from the frame that view reports. Drags write the
// layer's offset or width and post a notice; typing steps hand text back through a notification. A
// new step first pulls back the last one of its kind, so the restore functions run in two modes:
// applying a value, or just returning it.
const QString KivTextTool::BeginEditingRequestNotification = QStringLiteral("KivTextToolBeginEditingRequest");
const QString KivTextTool::ContinueEditingRequestNotification = QStringLiteral("KivTextToolContinueEditingRequest");
const QString KivTextTool::TextWidthChangedNotification = QStringLiteral("KivTextToolTextWidthChanged");
const QString KivTextTool::TextOriginChangedNotification = QStringLiteral("KivTextToolTextOriginChanged");
const QString KivTextTool::StringChangedNotification = QStringLiteral("KivTextToolStringChanged");

namespace {

const QString kEditText = QStringLiteral("Edit Text");
// cancel() compares this with the title of the document's last undo step before taking the added
// layer back, so it has to equal the title that adding a layer records.
const QString kAddTextLayer = QStringLiteral("Add Text Layer");
// The next three are action names and merge keys at once: mergeLastStep() recognises a step of the
// same kind by comparing this text, so they must differ from one another.
const QString kMove = QStringLiteral("Move");
const QString kWidth = QStringLiteral("Width");
const QString kTyping = QStringLiteral("Typing");
// How long a selection must stay before the next text change starts a new typing step.
constexpr double kTypingRunPause = 0.05;

void post(const QString& name, const QVariant& object = QVariant()) {
    NotificationCenter::defaultCenter()->postNotification(Notification(name, object));
}

}  // namespace

// Null when no document is active or the active one is not an image document; callers test for
// that.
std::shared_ptr<KivImage3> KivTextTool::image() const {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    return document ? document->image() : nullptr;
}

// Looked up afresh on each call instead of being cached, so it follows the active layer. Null when
// that layer is not a text layer, which makes the handle and undo code do nothing.
std::shared_ptr<KivTextLayer> KivTextTool::editedLayer() const {
    const auto document = image();
    return document ? std::dynamic_pointer_cast<KivTextLayer>(document->textTypeActiveLayer()) : nullptr;
}

// --- Taps ---------------------------------------------------------------------------------------------

void KivTextTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto document = image();
    if (!event || !document) return;
    const CGPoint location = event->location();
    const CGPoint screen = event->screenLocation();
    const auto found = document->activeOrTopmostVisibleTextLayerAtLocation(location);
    if (document->isTyping()) {
        const CGRect frame = textViewFrameInScreenSpace_;
        // The editing view counts from its own corner, so the frame origin is subtracted: with the
        // frame at (100, 50), a tap at (130, 70) arrives as (30, 20).
        if (CGRectContainsPoint(frame, screen))
            continueEditingAtLocation(CGPointMake(screen.x - frame.origin.x, screen.y - frame.origin.y));
        else
            endEditingAndApplyWithUndoTitle(kEditText);
        // While typing, a tap ends here either way. One that closes the session does not also open
        // the text layer it landed on, nor add a new one.
        return;
    }
    if (found) {
        // Activation comes before editing because the handles and undo steps reach their layer
        // through editedLayer(), which reads the active one.
        if (document->textTypeActiveLayer() != found) document->activateMerger(found);
        startEditingAtLocation(location, false);
        layerAdded_ = false;
        return;
    }
    layerAdded_ = true;
    startEditingAtLocation(location, true);
}

void KivTextTool::startEditingAtLocation(CGPoint location, bool addLayer) {
    const auto document = image();
    if (!document) return;
    // Forgets the layer of an earlier session, so that a later cancel() cannot undo an addition
    // made before this one.
    addedLayer_.reset();
    if (addLayer) {
        addedLayer_ = document->addTextLayerAndStartTypingWithString(defaultNewText(), location);
        // Taken straight after the add step. If the count is 4 here and something later makes it
        // 5, cancel() sees the mismatch and leaves the layer in place.
        if (const auto undo = document->undoManager()) undoCountAfterAdding_ = undo->undoCount();
    } else {
        document->startTypingAtLocation(location);
    }
    if (const auto canvas = KivToolDocument::activeCanvas()) canvas->allowSmallZoom(true);
    post(BeginEditingRequestNotification,
         QVariantMap{{QStringLiteral("location"), QPointF(location.x, location.y)},
                     {QStringLiteral("justAdded"), addLayer}});
    // Comes after the request is posted: a frame the editing view reports in reply is merely
    // stored while no handles exist, and the new handles then take their positions from it.
    createHelpers();
    setToolCursorLabel(QStringLiteral("Done"));
}

void KivTextTool::continueEditingAtLocation(CGPoint location) {
    post(ContinueEditingRequestNotification,
         QVariantMap{{QStringLiteral("location"), QPointF(location.x, location.y)}});
}

void KivTextTool::endEditingAndApplyWithUndoTitle(const std::optional<QString>& title) {
    const auto document = image();
    if (document) {
        // The typed text is applied before endTyping() closes the session. Without a title this
        // step is skipped and the session just closes.
        if (title) document->applyTypingWithUndoTitle(kEditText);
        document->endTyping();
    }
    removeHelpersIfExist();
    setToolCursorLabel(QString());
    updatePropertiesToCorrectValuesIfNecessary();
    if (const auto canvas = KivToolDocument::activeCanvas()) canvas->allowSmallZoom(false);
}

// Closes the session first, dropping the typed text, and then considers the added layer. When an
// existing layer was being edited, nothing more is undone.
void KivTextTool::cancel() {
    endEditingAndApplyWithUndoTitle(std::nullopt);
    const auto document = image();
    if (!layerAdded_ || !document) return;
    const auto undo = document->undoManager();
    const auto added = addedLayer_.lock();
    // Only the step this editing made is taken back: the added layer is still
    // the one selected layer and nothing was recorded after it.
    if (!undo || !added || document->activeLayer() != added || document->selectedLayers().size() != 1 ||
        undo->undoCount() != undoCountAfterAdding_ || undoTitle(*undo) != std::optional<QString>(kAddTextLayer))
        return;
    // This runs on the document's own undo manager, not the temporary one that holds the move,
    // width and typing steps.
    undo->undo();
    addedLayer_.reset();
}

AttributedString KivTextTool::defaultNewText() const {
    AttributedString text{QStringLiteral("Text"), {}};
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(text.string.size());
    const Attributes attributes = stringAttributesDictFromProperties();
    // Attribute identifiers double as property ids of the text format. One range covers the whole
    // string, 0 to 4 for "Text", so all its characters start out alike.
    for (auto it = attributes.begin(); it != attributes.end(); ++it) range.format.setProperty(it.key(), it.value());
    text.attributes.append(range);
    return text;
}

double KivTextTool::spacingInDocumentSpace() const {
    const auto canvas = KivToolDocument::activeCanvas();
    // Without a canvas to convert with, a point counts as one document pixel.
    return canvas ? canvas->convertSizeToDocumentSpace(CGSizeMake(5, 0)).width : 5.0;
}

void KivTextTool::deactivate() {
    const auto document = image();
    if (document && document->isTyping()) endEditingAndApplyWithUndoTitle(kEditText);
    // A timer still pending would otherwise change the undo range and its flag after the tool has
    // been put away.
    cancelTypingUndoRangeTimer();
    rectangleHelper_.reset();
    textWidthHelper_.reset();
    textMoveHelper_.reset();
    KivTool::deactivate();
    if (const auto canvas = KivToolDocument::activeCanvas()) canvas->allowSmallZoom(false);
}

// --- Handles --------------------------------------------------------------------------------------------

void KivTextTool::createHelpers() {
    // Clears handles left from an earlier start, so that repeated calls do not stack up several
    // sets.
    removeHelpersIfExist();
    rectangleHelper_ = std::make_shared<KivRectangleHelper>();
    addHelper(rectangleHelper_);
    textWidthHelper_ = std::make_shared<KivDotTextWidthHelper>();
    textWidthHelper_->setMovable(true);
    addHelper(textWidthHelper_);
    textWidthHelper_->setSnapToGuidelines(true);
    textMoveHelper_ = std::make_shared<KivDotTextMoveHelper>();
    textMoveHelper_->setMovable(true);
    addHelper(textMoveHelper_);
    updateHelpersUsingScreenSpace();
}

void KivTextTool::removeHelpersIfExist() {
    removeHelper(rectangleHelper_);
    rectangleHelper_.reset();
    removeHelper(textWidthHelper_);
    textWidthHelper_.reset();
    removeHelper(textMoveHelper_);
    textMoveHelper_.reset();
}

void KivTextTool::setTextViewFrameInScreenSpace(CGRect frame) {
    textViewFrameInScreenSpace_ = frame;
    updateHelpersUsingScreenSpace();
}

// Moves the outline alone and leaves both dots where they are, which suits a drag, where the dot
// is already placed by the pointer.
void KivTextTool::updateLineHelpersUsingScreenSpace() {
    if (rectangleHelper_) rectangleHelper_->setRectangleBoundsInScreenSpace(textViewFrameInScreenSpace_);
}

// For a frame at (100, 50) sized 200 by 40, the width dot goes to (300, 70) and the move dot to
// (200, 50). Handles that do not exist are skipped.
void KivTextTool::updateHelpersUsingScreenSpace() {
    const CGRect f = textViewFrameInScreenSpace_;
    updateLineHelpersUsingScreenSpace();
    if (textWidthHelper_) textWidthHelper_->setLocationInViewSpace(CGPointMake(CGRectGetMaxX(f), CGRectGetMidY(f)));
    if (textMoveHelper_) textMoveHelper_->setLocationInViewSpace(CGPointMake(CGRectGetMidX(f), CGRectGetMinY(f)));
}

// Records the values from before the drag. Moves are computed from them, and the undo step made in
// endHelper() restores them.
void KivTextTool::beginHelper(KivImageHelper& helper) {
    (void)helper;
    if (const auto layer = editedLayer()) {
        initialTypingTextOffset_ = layer->typingTextOffset();
        initialTypingTextWidth_ = layer->typingTextWidth();
    }
    widthHelperMoved_ = false;
    originHelperMoved_ = false;
}

void KivTextTool::moveHelper(KivImageHelper& helper) {
    const auto layer = editedLayer();
    if (!layer) return;
    if (&helper == textWidthHelper_.get()) {
        widthHelperMoved_ = true;
        updateTextLayerFrameFromHelpers();
    } else if (&helper == textMoveHelper_.get()) {
        originHelperMoved_ = true;
        const CGPoint now = helper.locationInDocumentSpace(), start = helper.initialLocationInDocumentSpace();
        // Adds the whole distance since the drag began to the starting offset, so errors do not
        // build up over many moves. From offset (10, 0), a drag from (50, 50) to (80, 60) gives
        // (40, 10).
        layer->setTypingTextOffset(
            CGPointMake(initialTypingTextOffset_.x + now.x - start.x, initialTypingTextOffset_.y + now.y - start.y));
        post(TextOriginChangedNotification);
        updateLineHelpersUsingScreenSpace();
    }
}

void KivTextTool::updateTextLayerFrameFromHelpers() {
    const auto layer = editedLayer();
    const auto canvas = KivToolDocument::activeCanvas();
    if (!layer || !textWidthHelper_) return;
    const CGAffineTransform t = canvas ? canvas->documentSpaceToScreenSpaceTransform() : CGAffineTransformIdentity;
    // The length of (a, c) gives the zoom even when the canvas is rotated: at zoom 2 it is 2 both
    // for a = 2, c = 0 and for a = 0, c = -2.
    const float scale = float(std::sqrt(t.a * t.a + t.c * t.c));
    // A dot dragged left of the frame's left edge gives zero, not a negative width.
    const float extent =
        std::max(float(textWidthHelper_->locationInViewSpace().x - CGRectGetMinX(textViewFrameInScreenSpace_)), 0.0f);
    // The layer's width is in document units. With the frame's left edge at 100, the dot at 300
    // and a scale of 2, it becomes 100. A zero scale skips the division.
    layer->setTypingTextWidth(scale > 0.0f ? extent / scale : extent);
    post(TextWidthChangedNotification);
    updateLineHelpersUsingScreenSpace();
}

void KivTextTool::endHelper(KivImageHelper& helper) {
    (void)helper;
    // Both flags are still false when a handle was pressed and released without moving, and then
    // no step is recorded.
    if (widthHelperMoved_)
        addWidthUndoStep();
    else if (originHelperMoved_)
        addMovingUndoStep();
    widthHelperMoved_ = false;
    originHelperMoved_ = false;
    if (const auto canvas = KivToolDocument::activeCanvas()) canvas->updateCanvasContent();
}

// --- Move and width steps -------------------------------------------------------------------------------

namespace {
// Takes back the last step of the kind so the next one covers both; the step
// hands its value back instead of applying it.
bool mergeLastStep(UndoManager& undo, const QString& name) {
    // Steps being undone or redone are left alone, since pulling one back in the middle of that
    // would disturb the history.
    if (undo.undoActionName() != name || undo.isUndoing() || undo.isRedoing()) return false;
    startRemovingUndo(undo);
    // Runs the step's own action. Its restore function sees the removing mark, stores its value in
    // a member and returns without touching the layer or registering a counter-step.
    undo.undo();
    finishRemovingUndo(undo);
    return true;
}

// The step holds the tool weakly, so the history does not keep it alive; a step run after the tool
// is gone does nothing.
template <class Action>
void registerStep(UndoManager& undo, const std::weak_ptr<KivTextTool>& tool, const QString& name, Action action) {
    undo.registerUndo([tool, action] {
        if (const auto strong = tool.lock()) action(*strong);
    });
    undo.setActionName(name);
}
}  // namespace

void KivTextTool::addMovingUndoStep() {
    const auto undo = tempUndoManager();
    // Set before merging, because a merged step overwrites it with its older value. Dragging from
    // 0 to 10 and then from 10 to 25 sets 10 here, gets 0 back from the first step, and leaves one
    // step that returns to 0.
    typingTextOffsetForUndo_ = initialTypingTextOffset_;
    if (!undo) return;
    mergeLastStep(*undo, kMove);
    if (!editedLayer()) return;
    const CGPoint offset = typingTextOffsetForUndo_;
    registerStep(*undo, std::dynamic_pointer_cast<KivTextTool>(shared_from_this()), kMove,
                 [offset](KivTextTool& tool) { tool.restoreUndoWithOffset(offset); });
}

void KivTextTool::addWidthUndoStep() {
    const auto undo = tempUndoManager();
    // As with moves, this is the fallback value; a width step pulled back by the merge replaces it
    // with the width from before the first drag of the run.
    typingTextWidthForUndo_ = initialTypingTextWidth_;
    if (!undo) return;
    mergeLastStep(*undo, kWidth);
    if (!editedLayer()) return;
    const float width = typingTextWidthForUndo_;
    registerStep(*undo, std::dynamic_pointer_cast<KivTextTool>(shared_from_this()), kWidth,
                 [width](KivTextTool& tool) { tool.restoreUndoWithWidth(width); });
}

// While a step is being merged away, just hands back the stored offset. Otherwise swaps it with
// the layer's current one and registers a step holding the latter, so the change can be reversed
// again.
void KivTextTool::restoreUndoWithOffset(CGPoint offset) {
    const auto undo = tempUndoManager();
    if (undo && isRemovingUndo(*undo)) {
        typingTextOffsetForUndo_ = offset;
        return;
    }
    const auto layer = editedLayer();
    if (!layer || !undo) return;
    const CGPoint previous = layer->typingTextOffset();
    layer->setTypingTextOffset(offset);
    post(TextOriginChangedNotification);
    updateLineHelpersUsingScreenSpace();
    registerStep(*undo, std::dynamic_pointer_cast<KivTextTool>(shared_from_this()), kMove,
                 [previous](KivTextTool& tool) { tool.restoreUndoWithOffset(previous); });
}

void KivTextTool::restoreUndoWithWidth(float width) {
    const auto undo = tempUndoManager();
    if (undo && isRemovingUndo(*undo)) {
        typingTextWidthForUndo_ = width;
        return;
    }
    const auto layer = editedLayer();
    if (!layer || !undo) return;
    const float previous = layer->typingTextWidth();
    layer->setTypingTextWidth(width);
    post(TextWidthChangedNotification);
    registerStep(*undo, std::dynamic_pointer_cast<KivTextTool>(shared_from_this()), kWidth,
                 [previous](KivTextTool& tool) { tool.restoreUndoWithWidth(previous); });
}

// --- Typing steps -----------------------------------------------------------------------------------------

void KivTextTool::addTypingUndoStepWithUndoRange(Range range) {
    const auto layer = editedLayer();
    const auto undo = tempUndoManager();
    if (!layer || !undo) return;
    // The layer still holds the text from before this change, which is what undo has to bring
    // back.
    textStringForUndo_ = layer->typingString();
    rangeForRange_ = undoRange_;
    // Within a run the older step is pulled back and its text and range replace the two values
    // above. Going from "Text" to "Texta" to "Textab" leaves one step holding "Text". Once the
    // selection has settled, the merge is skipped and a new step holds "Texta".
    if (!undoRangeUpdated_) mergeLastStep(*undo, kTyping);
    undoRangeUpdated_ = false;
    const AttributedString string = textStringForUndo_;
    const Range restored = rangeForRange_;
    registerStep(*undo, std::dynamic_pointer_cast<KivTextTool>(shared_from_this()), kTyping,
                 [string, restored](KivTextTool& tool) { tool.restoreTypingUndoWithString(string, restored); });
    // The selection after this change is the one the next step restores, unless a settled
    // selection replaces it first.
    undoRange_ = range;
    cancelTypingUndoRangeTimer();
}

// Each new selection restarts the wait, so just the last one of a quick series is taken. The flag
// the timer sets makes the next text change open a new typing step.
void KivTextTool::updateTypingUndoRange(Range range) {
    cancelTypingUndoRangeTimer();
    const std::weak_ptr<KivTextTool> weak = std::dynamic_pointer_cast<KivTextTool>(shared_from_this());
    updateTypingUndoRangeTimer_ = MainTimer::scheduledTimer(kTypingRunPause, [weak, range] {
        const auto tool = weak.lock();
        if (!tool) return;
        tool->updateTypingUndoRangeTimer_.reset();
        tool->undoRange_ = range;
        tool->undoRangeUpdated_ = true;
    });
}

void KivTextTool::cancelTypingUndoRangeTimer() {
    if (updateTypingUndoRangeTimer_) updateTypingUndoRangeTimer_->invalidate();
    updateTypingUndoRangeTimer_.reset();
}

void KivTextTool::restoreTypingUndoWithString(const AttributedString& string, Range range) {
    const auto undo = tempUndoManager();
    if (undo && isRemovingUndo(*undo)) {
        textStringForUndo_ = string;
        rangeForRange_ = range;
        return;
    }
    const auto layer = editedLayer();
    if (!layer || !undo) return;
    // Read before the notification goes out, since whoever receives it may change the layer's
    // text.
    const AttributedString previous = layer->typingString();
    const Range previousRange = undoRange_;
    undoRange_ = range;
    // The text is not written to the layer here; it goes out with its selection for the receiver
    // to put in place.
    post(StringChangedNotification, QVariantMap{{QStringLiteral("string"), QVariant::fromValue(string)},
                                                {QStringLiteral("range"), QVariant::fromValue(range)}});
    registerStep(*undo, std::dynamic_pointer_cast<KivTextTool>(shared_from_this()), kTyping,
                 [previous, previousRange](KivTextTool& tool) {
                     // Carries the text and selection just replaced, so running this step swaps
                     // them back.
                     tool.restoreTypingUndoWithString(previous, previousRange);
                 });
}
