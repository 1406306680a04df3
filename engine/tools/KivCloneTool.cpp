/*
 * Paints with pixels copied from a chosen source point. A source gesture places a crosshair and,
 * at the lift, loadSource takes a merged snapshot of the document and loads it into the stroke
 * drawable's aux buffer. The next stroke shifts that buffer so its start falls on the source
 * point, and the freehand base does the painting. The end of a stroke may wait in pendingFinish_
 * behind a progress popup, so code that changes the source or starts a gesture calls
 * finishPendingStroke first.
 */
#include "engine/tools/KivCloneTool.h"

#include "engine/tools/KivCrossHelper.h"
#include "engine/tools/KivStrokeToolDrawable.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"
#include "engine/tools/KivTouchEvent.h"

#include "engine/brush/KivCloneDrawable.h"
#include "engine/brush/KivStrokeDrawable.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"

#include "platform/MainTimer.h"

#include <cmath>

namespace {

// The "sample" value for which loadSource asks for a snapshot of all layers.
constexpr qint64 SampleAllLayers = 2;

// The composite snapshot holds four bytes per document pixel.
constexpr uint64_t SnapshotBytesPerPixel = 4;

}  // namespace

const KivToolClass& KivCloneTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivCloneTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivCloneTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Clone), QStringLiteral("clone"));
    return c;
}

void KivCloneTool::buildProperties() {
    KivFreehandTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"opacity", "Opacity", KivToolOption::Percent, 0.01f, 1, 1, 0.01f},
                       {"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 1, 0.01f},
                       {"blending", "Blend Mode", KivToolOption::Choice, 1, 28, 1, 0, "layerBlendingsContainer"},
                       {"sample", "Sample", KivToolOption::Choice, 1, 2, 1, 0, "sampleSourcesContainer", false},
                       {"aligned", "Aligned", KivToolOption::Choice, 0, 1, 1, 0, nullptr, false}});
}

void KivCloneTool::setBrush(const std::shared_ptr<KivPresetItem>& brush) {
    // A null brush leaves flow and opacity as they are.
    if (brush) autosetFlowAndOpacityFromBrush(*brush);
    KivFreehandTool::setBrush(brush);
}

bool KivCloneTool::aligned() const {
    const auto& own = properties();
    // Strokes count as aligned when the option or the properties are missing.
    return !own || !own->hasPropertyForKey(QStringLiteral("aligned")) || own->integerForKey(QStringLiteral("aligned")) != 0;
}

// Activation ----------------------------------------------------------------------------------------------

void KivCloneTool::deactivate() {
    // The waiting stroke has to end before forgetSource releases the snapshot it was painted from.
    finishPendingStroke();
    KivFreehandTool::deactivate();
    removeCloneHelpersIfExist();
    forgetSource();
}

void KivCloneTool::prepare() {
    // The aux buffer can be without content while the snapshot is still held; it is filled again
    // before the base prepares.
    if (isSourceSelected())
        if (const auto aux = auxDrawable(); aux && !aux->contentLoaded()) loadSourceStorageToAuxDrawable();
    KivFreehandTool::prepare();
}

void KivCloneTool::removeCloneHelpersIfExist() {
    if (!crossHelper_) return;
    removeHelper(crossHelper_);
    crossHelper_.reset();
}

void KivCloneTool::forgetSource() {
    if (sourceStorage_) sourceStorage_->cleanup();
    sourceStorage_.reset();
    // With the flag cleared, the next stroke takes its source point from the crosshair again.
    sourceOriginSet_ = false;
}

// Cursor and keyboard ---------------------------------------------------------------------------------------

void KivCloneTool::eventsWillStart() {
    // Goes back to the drawing offset, because sampledLocationFromEvent leaves the eyedropper's in
    // place.
    iosCursorOffset_ = IOSDrawingOffset();
    KivFreehandTool::eventsWillStart();
}

void KivCloneTool::setCursorLabelForOptionKey() {
    setToolCursorLabel(isOptionKeyDown() ? QStringLiteral("Select %1 Source").arg(sourceName()) : QString());
}

void KivCloneTool::keyOptionFlagChanged() {
    setCursorLabelForOptionKey();
    // A key press comes without a mouse move, so the cursor is redrawn here for the new label to
    // show at once.
    if (const auto document = KivToolDocument::active()) document->redrawCursor();
}

void KivCloneTool::mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) {
    setCursorLabelForOptionKey();
    KivFreehandTool::mouseMovedWithEvent(event);
}

// Gestures -------------------------------------------------------------------------------------------------

void KivCloneTool::longTapBeginWithEvent(const std::shared_ptr<KivEvent>& event) {
    finishPendingStroke();
    if (event) showCrossHelperWithLocation(sampledLocationFromEvent(*event));
}

void KivCloneTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    // A stroke still waiting for its popup is finished before this gesture can move the source or
    // begin another path.
    finishPendingStroke();
    if (!event) return;
    if (isSourceGesture()) {
        showCrossHelperWithLocation(sampledLocationFromEvent(*event));
    } else if (isSourceSelected()) {
        // The source is shifted before the base begins, so the stroke paints from the right place
        // from its start.
        setSourceOriginIfNecessaryForLocation(event->snappedLocation());
        KivFreehandTool::beginWithEvent(event);
    }
    // Painting without a source paints nothing; the end says why.
}

void KivCloneTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event) return;
    if (isSourceGesture()) {
        if (!crossHelper_) return;
        const CGPoint location = sampledLocationFromEvent(*event);
        crossHelper_->setLocationInDocumentSpace(location);
        // Choosing a source moves both locations, while painting moves just the current one, in
        // updateCrossLocationWithLocation.
        crossHelper_->setInitialLocationInDocumentSpace(location);
        updateInfoWithAutohide(false);
    } else if (isSourceSelected()) {
        // The end of a stroke replays its last move; the crosshair stays where it is.
        if (!isAddingLastSegment()) updateCrossLocationWithLocation(event->snappedLocation());
        KivFreehandTool::moveWithEvent(event);
    }
}

void KivCloneTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (isSourceGesture()) {
        // The snapshot is taken at the lift, so dragging the crosshair around does not copy the
        // document at every move.
        updateInfoWithAutohide(true);
        (void)loadSource();
        return;
    }
    if (!isSourceSelected()) {
        // Without an OS event the touch counts as a direct one, and the alert asks for a long
        // press.
        showSourceAlert(event && event->osEvent() ? event->osEvent()->touch.type : KivTouchType::Direct);
        return;
    }
    // Strokes that are not aligned all start from the same source point, so the crosshair returns
    // there from wherever the brush led it.
    if (!aligned() && crossHelper_) {
        crossHelper_->setLocationInDocumentSpace(sourceOrigin0_);
        crossHelper_->setInitialLocationInDocumentSpace(sourceOrigin0_);
    }
    // The closure is stored in the tool itself; a strong pointer in it would keep the tool alive
    // for as long as the stroke is waiting.
    const std::weak_ptr<KivPresetItem> weak = weak_from_this();
    pendingFinish_ = [weak, event] {
        const auto strong = std::dynamic_pointer_cast<KivCloneTool>(weak.lock());
        if (!strong) return;
        strong->KivFreehandTool::endWithEvent(event);
        // Follows the base's end, because the reload makes up for what the commit does to the aux
        // buffer.
        if (strong->reloadSourceAfterBlit()) strong->loadSourceStorageToAuxDrawable();
        KivRequestHideProgress();
    };
    if (!showProcessingPopup()) {
        finishPendingStroke();
        return;
    }
    // The stroke is finished from the popup's completion, which lets the popup appear before the
    // work starts.
    KivRequestShowProgress(QStringLiteral("Processing..."), QString(), KivProgressAlertKind::Activity, false, [weak] {
        if (const auto strong = std::dynamic_pointer_cast<KivCloneTool>(weak.lock())) strong->finishPendingStroke();
    });
    // An alert that never runs its completion does not keep the stroke from its commit.
    if (pendingFinish_)
        finishTimer_ = MainTimer::scheduledTimer(FinishFallbackDelay, [weak] {
            if (const auto strong = std::dynamic_pointer_cast<KivCloneTool>(weak.lock())) strong->finishPendingStroke();
        });
}

// The popup, the fallback timer and the next gesture can all end up here; whichever comes first
// finishes the stroke and the others find nothing to do.
void KivCloneTool::finishPendingStroke() {
    if (finishTimer_) finishTimer_->invalidate();
    finishTimer_.reset();
    if (!pendingFinish_) return;
    // The closure is taken out and the member cleared before the call, so a nested call cannot run
    // it twice. The explicit null is needed because a moved-from std::function may still hold
    // something.
    const auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    finish();
}

bool KivCloneTool::revokeWithEvent(const std::shared_ptr<KivEvent>& event) {
    // A source gesture, or a drag without a source, started no stroke, so there is none to revoke.
    if (isSourceGesture() || !isSourceSelected()) return false;
    const bool revoked = KivFreehandTool::revokeWithEvent(event);
    // Throwing the stroke away empties the aux buffer too; the source goes back in.
    loadSourceStorageToAuxDrawable();
    return revoked;
}

// Source ----------------------------------------------------------------------------------------------------

CGPoint KivCloneTool::sampledLocationFromEvent(KivEvent& event) {
    iosCursorOffset_ = IOSEyedropperOffset();
    // The offset has to be put on the event before offsetLocation() is read, and it stays on the
    // event afterwards.
    event.updateOffset(iosCursorOffset_);
    return event.offsetLocation();
}

void KivCloneTool::showCrossHelperWithLocation(CGPoint location) {
    // One crosshair is created and then reused until removeCloneHelpersIfExist drops it.
    if (!crossHelper_) {
        crossHelper_ = KivCrossHelper::init();
        crossHelper_->setMovable(false);
        addHelper(crossHelper_);
    }
    crossHelper_->setLocationInDocumentSpace(location);
    crossHelper_->setInitialLocationInDocumentSpace(location);
    updateInfoWithAutohide(false);
}

void KivCloneTool::updateCrossLocationWithLocation(CGPoint location) {
    if (!crossHelper_) return;
    const CGPoint origin = sourceOrigin();
    // Reverses the shift: with an origin of (200, 100), a brush at (310, 205) puts the crosshair
    // at (110, 105).
    crossHelper_->setLocationInDocumentSpace(CGPointMake(location.x - origin.x, location.y - origin.y));
}

void KivCloneTool::updateInfoWithAutohide(bool autohide) {
    if (!crossHelper_) {
        // With no crosshair there is no point to report, so the bar is hidden; loadSource relies
        // on this after a refusal.
        KivRequestHideInfoBar();
        return;
    }
    const CGPoint location = crossHelper_->locationInDocumentSpace();
    KivRequestShowInfoBar(
        QStringLiteral("Source Point: %1,%2").arg(std::lround(location.x)).arg(std::lround(location.y)), autohide);
}

void KivCloneTool::showSourceAlert(KivTouchType touchType) {
    KivRequestShowAlert(QStringLiteral("Select Clone Source"),
                        QStringLiteral("First you have to %1 on the area you want to copy (clone) the pixels from. You "
                                       "can clone pixels from current layer, or from any other layer.")
                            .arg(touchType == KivTouchType::Direct ? QStringLiteral("Long Press")
                                                                   : desktopSourceGesture()));
}

// Looked up anew at each call, since the active drawable can change between strokes. The caller
// does not own the pointer and should not keep it.
KivStrokeDrawable* KivCloneTool::strokeDrawable() const {
    const auto document = KivToolDocument::active();
    const auto drawable = document ? document->activeDrawable() : nullptr;
    return drawable ? KivStrokeToolDrawable::strokeDrawableOf(*drawable) : nullptr;
}

std::shared_ptr<KivDrawableMerger> KivCloneTool::auxDrawable() const {
    const auto* stroke = strokeDrawable();
    return stroke ? stroke->auxDrawable() : nullptr;
}

CGPoint KivCloneTool::sourceOrigin() const {
    const auto aux = auxDrawable();
    // The aux buffer's own origin comes first, as that is where the pixels lie; the field stands
    // in when there is no buffer.
    return aux ? aux->origin() : sourceOrigin_;
}

void KivCloneTool::setSourceOriginIfNecessaryForLocation(CGPoint location) {
    // Aligned strokes keep the first offset. With an origin of (200, 100), a second stroke from
    // (400, 200) reads from (200, 100); not aligned, it gets the origin (300, 100) and reads from
    // (100, 100) again.
    if (sourceOriginSet_ && aligned()) return;
    if (!sourceOriginSet_) {
        if (!crossHelper_) return;
        // Read just for the first stroke after a source is chosen, because from then on the
        // crosshair follows the brush.
        sourceOrigin0_ = crossHelper_->locationInDocumentSpace();
    }
    // A source point of (100, 100) and a stroke starting at (300, 200) give an origin of (200,
    // 100).
    sourceOrigin_ = CGPointMake(location.x - sourceOrigin0_.x, location.y - sourceOrigin0_.y);
    if (auto* clone = dynamic_cast<KivCloneDrawable*>(strokeDrawable())) {
        // A commit still owed was painted from the source where it is now.
        clone->finishPendingCommit();
        clone->moveSource(sourceOrigin_);
    }
    sourceOriginSet_ = true;
}

bool KivCloneTool::loadSource() {
    auto* stroke = strokeDrawable();
    const auto document = stroke ? std::dynamic_pointer_cast<KivImage3>(stroke->image()) : nullptr;
    if (!document) return false;
    // The snapshot is refused before it is taken when it would not fit the pixel memory.
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    const CGSize size = document->size();
    // The sides are widened before multiplying: 50000 by 50000 is 2.5 billion pixels and 10
    // billion bytes, more than 32 bits hold.
    const uint64_t pixels = uint64_t(size.width) * uint64_t(size.height);
    // The old snapshot goes before the new one is reserved, so the two need not fit together. A
    // refusal therefore leaves the tool with no source.
    forgetSource();
    if (!manager.reserveWorkingMemory(pixels, pixels * SnapshotBytesPerPixel, nullptr)) {
        removeCloneHelpersIfExist();
        updateInfoWithAutohide(false);
        KivRequestShowAlert(QStringLiteral("Not Enough Memory"),
                            QStringLiteral("The image is too large to take a source from with the memory available."));
        return false;
    }
    const auto& own = properties();
    const bool allLayers = own && own->integerForKey(QStringLiteral("sample")) == SampleAllLayers;
    sourceStorage_ = document->mergedRAMStorage(allLayers);
    // Until the next stroke sets its offset, the snapshot lies exactly over the document.
    sourceOrigin_ = CGPointZero;
    if (const auto layer = stroke->layer()) layer->updateSizeIfNecessary();
    loadSourceStorageToAuxDrawable();
    sourceOriginSet_ = false;
    return sourceStorage_ != nullptr;
}

void KivCloneTool::loadSourceStorageToAuxDrawable() {
    auto* clone = dynamic_cast<KivCloneDrawable*>(strokeDrawable());
    const auto aux = clone ? clone->auxDrawable() : nullptr;
    // If the drawable is not a clone drawable, or has no aux buffer yet, the snapshot is kept and
    // prepare() can load it later.
    if (!aux || !sourceStorage_ || !aux->contentBuffer()) return;
    // A commit still owed was painted from the source as it is now.
    clone->finishPendingCommit();
    // Passing the current origin keeps the offset when the source is loaded again after a commit
    // or a revoked stroke.
    clone->loadSource(*sourceStorage_, sourceOrigin_);
}
