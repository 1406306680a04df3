/*
 * Sorts gestures into wet paint strokes, which go on to KivFreehandTool, and canvas samples, which
 * move a crosshair and on release copy a brush-sized area of the active layer into sourceStorage_.
 * That storage reaches the wet paint drawable later, through updateParametersOfDrawable. The
 * choice is made anew at begin, move, end and revoke, so one touch can turn from a sample into a
 * stroke midway. iosCursorOffset_ follows the same choice: the drawing offset at the start of
 * events, the eyedropper offset once a location is sampled.
 */
#include "engine/tools/KivWetPaintTool.h"

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivStrokeToolDrawable.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

#include <cmath>

const QString KivWetPaintTool::LoadPaintAction = QStringLiteral("loadPaint");

const KivToolClass& KivWetPaintTool::itemClass() {
    // Built on the first call and shared afterwards; taking the address of the freehand tool's
    // class here makes sure that the parent exists first.
    static const KivToolClass c(
        QStringLiteral("KivWetPaintTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivWetPaintTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::WetPaint), QStringLiteral("wetpaint"));
    return c;
}

void KivWetPaintTool::buildProperties() {
    KivFreehandTool::buildProperties();
    // The action target is the tool itself, so the tool must already be owned by a shared_ptr when
    // the properties are built.
    properties()->addAction(LoadPaintAction, std::dynamic_pointer_cast<KivActionTarget>(shared_from_this()));
    KivAddToolOptions(*properties(), {{"flow", "Flow", KivToolOption::Percent, 0.01f, 1, 1, 0.01f}});
}

void KivWetPaintTool::performAction(const QString& actionName) {
    if (actionName == LoadPaintAction)
        loadPaint();
    else
        KivFreehandTool::performAction(actionName);
}

// Gives false as well when there is no brush, when it is not a KivBrushInterface, or when it has
// no properties; loadCanvasAtLocation therefore still tests the brush for itself.
bool KivWetPaintTool::brushAutoclean() const {
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    const auto properties = tipped ? tipped->brushProperties() : nullptr;
    return properties && properties->boolForKey(KivBrushKey::brushAutoclean);
}

// The pointer is not owning. Callers look it up again for each use and do not keep it, because the
// active document and drawable can change between gestures.
KivWetPaintDrawable* KivWetPaintTool::activeWetDrawable() {
    const auto document = KivToolDocument::active();
    const auto drawable = document ? document->activeDrawable() : nullptr;
    return drawable ? dynamic_cast<KivWetPaintDrawable*>(KivStrokeToolDrawable::strokeDrawableOf(*drawable)) : nullptr;
}

// --- Paint load ----------------------------------------------------------------------------------------

void KivWetPaintTool::setBrush(const std::shared_ptr<KivPresetItem>& brush) {
    if (brush) autosetFlowAndOpacityFromBrush(*brush);
    KivFreehandTool::setBrush(brush);
    // Comes after the base call so that the refill happens with the new brush in place; setColor
    // keeps the same order.
    loadPaint();
}

void KivWetPaintTool::setColor(const std::shared_ptr<KivPresetItem>& color) {
    KivFreehandTool::setColor(color);
    loadPaint();
}

void KivWetPaintTool::loadPaint() {
    if (auto* drawable = activeWetDrawable()) drawable->loadPaint();
}

void KivWetPaintTool::updateParametersOfDrawable(KivToolDrawable& drawable) {
    // A brush with autoclean must not paint with an earlier sample, so the sample is released
    // here, before the drawable gets its parameters.
    if (brushAutoclean() && sourceStorage_) {
        sourceStorage_->cleanup();
        sourceStorage_.reset();
    }
    // The storage is passed on even when it is null, which makes the drawable let go of a sample
    // that was just cleaned up.
    if (auto* wet = dynamic_cast<KivWetPaintDrawable*>(KivStrokeToolDrawable::strokeDrawableOf(drawable)))
        wet->setSourceStorage(sourceStorage_);
    KivFreehandTool::updateParametersOfDrawable(drawable);
}

void KivWetPaintTool::loadCanvasAtLocation(CGPoint location) {
    auto* drawable = activeWetDrawable();
    if (!drawable || brushAutoclean()) return;
    const auto layer = drawable->layer();
    const auto content = layer ? layer->contentBuffer() : nullptr;
    const auto source = content ? content->bufferInLevel(1) : nullptr;
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    // A format of 0 stands for a drawable without a content buffer and ends the sampling below.
    const auto format = drawable->contentBuffer() ? drawable->contentBuffer()->format() : 0;
    if (!source || !tipped || !format) return;
    const CGSize size = KivWetPaintDrawable::needeWetContentSizeForBrush(*tipped);
    if (size.width < 1 || size.height < 1) return;
    // The old sample is given up only after all the checks above have passed, so a sampling that
    // cannot be done leaves the previous paint usable.
    if (sourceStorage_) sourceStorage_->cleanup();
    sourceStorage_ = KivStorage2::initWithSize(size, Color::clearColor(), format);
    sourceStorage_->setName(QStringLiteral("Layer Below"));
    // Centres the area on the point and rounds its origin to whole pixels: a 64 by 64 brush at
    // (100.3, 50) starts at (68, 18).
    const CGRect area = CGRectMake(std::round(location.x - size.width / 2), std::round(location.y - size.height / 2),
                                   size.width, size.height);
    (void)getVRAMStorageWithRect(*source, area, sourceStorage_, KivEdgeModeClamp);
    // The sample has just been replaced, so the drawable must not go on treating its layer-below
    // stamp as prepared.
    drawable->setLayerBelowStampStoragePrepared(false);
}

// --- Crosshair and info ----------------------------------------------------------------------------------

void KivWetPaintTool::deactivate() {
    KivFreehandTool::deactivate();
    removeCloneHelpersIfExist();
}

void KivWetPaintTool::removeCloneHelpersIfExist() {
    // Makes the call cheap and harmless without a crosshair, which matters because each ordinary
    // move comes through here.
    if (!crossHelper_) return;
    removeHelper(crossHelper_);
    crossHelper_.reset();
}

void KivWetPaintTool::showCrossHelperWithLocation(CGPoint location) {
    // One crosshair is made and then reused. The pointer is tested again below because making it
    // can give null.
    if (!crossHelper_) {
        crossHelper_ = KivImageHelper::make(KivImageHelper::Kind::Pivot);
        if (crossHelper_) {
            // The tool places the crosshair itself from the gesture's location.
            crossHelper_->setMovable(false);
            addHelper(crossHelper_);
        }
    }
    if (crossHelper_) {
        crossHelper_->setLocationInDocumentSpace(location);
        crossHelper_->setInitialLocationInDocumentSpace(location);
    }
    updateInfoWithAutohide(false);
}

void KivWetPaintTool::updateInfoWithAutohide(bool autohide) {
    // The text is taken from the crosshair, so without one there is no location to show and the
    // bar is hidden.
    if (!crossHelper_) {
        KivRequestHideInfoBar();
        return;
    }
    const CGPoint at = crossHelper_->locationInDocumentSpace();
    // Coordinates are rounded to the nearest whole number, halves away from zero: (12.5, 40.2)
    // shows as 13,40.
    KivRequestShowInfoBar(QStringLiteral("Load From Canvas At: %1,%2")
                              .arg(static_cast<long long>(std::lround(at.x)))
                              .arg(static_cast<long long>(std::lround(at.y))),
                          autohide);
}

// --- Gestures ---------------------------------------------------------------------------------------------

bool KivWetPaintTool::sampleGesture() const { return longTap() || isOptionKeyDown(); }

void KivWetPaintTool::eventsWillStart() {
    // An earlier sample may have left the eyedropper offset behind, so the drawing offset is
    // restored before the base class handles the start.
    iosCursorOffset_ = IOSDrawingOffset();
    KivFreehandTool::eventsWillStart();
}

// Changes the event as well as the tool: the offset has to be written into the event before
// offsetLocation is read, or the location would still use the former offset.
CGPoint KivWetPaintTool::sampledLocationFromEvent(KivEvent& event) {
    iosCursorOffset_ = IOSEyedropperOffset();
    event.updateOffset(iosCursorOffset_);
    return event.offsetLocation();
}

void KivWetPaintTool::longTapBeginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event) showCrossHelperWithLocation(sampledLocationFromEvent(*event));
}

void KivWetPaintTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event && sampleGesture())
        showCrossHelperWithLocation(sampledLocationFromEvent(*event));
    else
        KivFreehandTool::beginWithEvent(event);
}

void KivWetPaintTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event && sampleGesture()) {
        const CGPoint location = sampledLocationFromEvent(*event);
        // A move does not create the crosshair. If Option is first pressed in the middle of a
        // stroke there is none, and the update below hides the info bar.
        if (crossHelper_) {
            crossHelper_->setLocationInDocumentSpace(location);
            crossHelper_->setInitialLocationInDocumentSpace(location);
        }
        updateInfoWithAutohide(false);
        return;
    }
    // The gesture is no longer a sample, so its crosshair goes before the stroke continues.
    removeCloneHelpersIfExist();
    KivFreehandTool::moveWithEvent(event);
}

void KivWetPaintTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event && sampleGesture()) {
        // Only the info bar is told to hide itself; the crosshair stays until the next ordinary
        // move or until the tool is deactivated.
        updateInfoWithAutohide(true);
        loadCanvasAtLocation(sampledLocationFromEvent(*event));
        return;
    }
    KivFreehandTool::endWithEvent(event);
}

bool KivWetPaintTool::revokeWithEvent(const std::shared_ptr<KivEvent>& event) {
    // A sample gesture is not passed to the base class, which was not given its sampled events
    // either.
    if (sampleGesture()) return false;
    return KivFreehandTool::revokeWithEvent(event);
}

void KivWetPaintTool::updateCursorLabel() {
    setToolCursorLabel(isOptionKeyDown() ? QStringLiteral("Select %1 Source").arg(name()) : QString());
}

void KivWetPaintTool::keyOptionFlagChanged() {
    updateCursorLabel();
    // The key can change while the pointer rests, so the new label needs a redraw without waiting
    // for a mouse move.
    if (const auto document = KivToolDocument::active()) document->redrawCursor();
}

void KivWetPaintTool::mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) {
    updateCursorLabel();
    KivFreehandTool::mouseMovedWithEvent(event);
}
