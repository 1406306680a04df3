// KivImage3: commands that change the whole image — trims, reveal all, crop,
// canvas and image size, rotation, flips and perspective — and the symmetry
// guide they reset. Each is one undo step holding every layer's full content
// between the whole-document brackets.

#include "engine/document/KivImage3.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivSymmetryKeys.h"
#include "engine/properties/KivActionTarget.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivPointList.h"
#include "platform/UndoManager.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

using namespace KivSymmetryKeys;

CGRect documentRectOfSize(CGSize size) { return CGRectMake(0, 0, size.width, size.height); }

// The offset that places the old canvas at the start (0), the middle (1) or the
// end (2) of the new one along one axis; halves round away from zero.
double anchoredOffset(double delta, int placement) {
    // An old canvas centred in one 5 pixels wider gets the offset 3, leaving 3 pixels before it
    // and 2 after. For one 5 pixels narrower the offset is -3.
    switch (placement) {
        case 1: return std::round(delta / 2);
        case 2: return delta;
        default: return 0;
    }
}

// Whether the document may take the size: whole pixels, at least one each way
// and within what the device holds. A size beyond that is refused with an alert
// before anything changes.
bool sizeIsAllowed(CGSize size) {
    // Sizes that are fractional, below one pixel or not finite are refused without an alert; the
    // alert is kept for sizes that are valid but too large.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1 || size.height < 1 ||
        size.width != std::round(size.width) || size.height != std::round(size.height))
        return false;
    const KivStorageManager& storage = KivStorageManager::sharedInstance();
    const double maxSide = double(storage.maxImageSize());
    // Both limits must hold, as a size can fit on each side and still have too many pixels. The
    // product is taken in double, so large sides cannot overflow an integer.
    if (size.width <= maxSide && size.height <= maxSide && size.width * size.height <= double(storage.maxImagePixels()))
        return true;
    KivRequestShowAlert(QStringLiteral("Image Too Large"),
                        QStringLiteral("An image of %1 × %2 pixels is larger than this device can hold.")
                            .arg(size.width)
                            .arg(size.height));
    return false;
}

}  // namespace

// --- Canvas bounds ------------------------------------------------------------------------------

CGRect KivImage3::trimContentBoundsWithMode(int64_t mode) {
    cleanDisplayBuffer();
    const auto buffer = getGLBufferForLevel(1);
    // Without a buffer the result is the null rectangle, which trimToBounds takes as nothing to
    // trim.
    return buffer ? buffer->trimContentBoundsWithMode(mode) : CGRectNull;
}

CGRect KivImage3::smartContentBounds() {
    cleanDisplayBuffer();
    const auto buffer = getGLBufferForLevel(1);
    return buffer ? buffer->smartContentBounds() : CGRectNull;
}

// --- Trims, reveal all and crop ----------------------------------------------------------------------

void KivImage3::imageTrimTransparent() {
    trimToBounds(trimContentBoundsWithMode(1), QStringLiteral("Trim Transparent Pixels"));
}

void KivImage3::imageTrimTopLeft() {
    trimToBounds(trimContentBoundsWithMode(2), QStringLiteral("Trim Top Left Pixel Color"));
}

void KivImage3::imageTrimBottomRight() {
    trimToBounds(trimContentBoundsWithMode(3), QStringLiteral("Trim Bottom Right Pixel Color"));
}

void KivImage3::trimToBounds(CGRect bounds, const QString& undoTitle) {
    // Bounds that are empty or already equal to the canvas return here, so a trim with no effect
    // leaves no undo step.
    if (CGRectIsNull(bounds) || CGRectIsEmpty(bounds) || CGRectEqualToRect(bounds, documentRectOfSize(size_))) return;
    // The negated origin moves the kept area to the canvas corner: bounds at (10, 20) of 300 × 200
    // give a 300 × 200 canvas and the offset (-10, -20). Crop is false, so cropToRect is not
    // called and the layers are only shifted.
    resizeCanvasTo(bounds.size, CGPointMake(-bounds.origin.x, -bounds.origin.y), false, undoTitle);
}

void KivImage3::imageRevealAll() {
    // The union starts from the canvas itself, so revealing never shrinks it. On a 400 × 300
    // canvas, content starting at x = -50 gives a width of 450 and shifts the layers right by 50.
    CGRect all = documentRectOfSize(size_);
    for (const auto& merger : allContentMergers())
        if (const auto content = std::dynamic_pointer_cast<KivContentMerger>(merger))
            all = CGRectUnion(all, content->contentBoundsInDocumentSpace());
    resizeCanvasTo(all.size, CGPointMake(-all.origin.x, -all.origin.y), false, QStringLiteral("Reveal All"));
}

void KivImage3::imageCropToSelection() {
    if (!hasSelection() || !selectable_) return;
    const CGRect bounds = selectable_->contentBoundsInDocumentSpace();
    if (CGRectIsNull(bounds) || CGRectIsEmpty(bounds) || CGRectEqualToRect(bounds, documentRectOfSize(size_))) return;
    // Crop is true here, unlike in the trims: the layers and the selection are also cut to the new
    // canvas. That canvas is the bounding rectangle of the selection, whatever its shape.
    resizeCanvasTo(bounds.size, CGPointMake(-bounds.origin.x, -bounds.origin.y), true,
                   QStringLiteral("Crop Image To Selection"));
}

// --- Canvas size -----------------------------------------------------------------------------------

CGPoint KivImage3::canvasOffsetForResize(CGSize oldSize, CGSize newSize, int anchor) {
    // Per anchor: where the old canvas sits across (x) and down (y).
    static constexpr std::array<std::array<int, 2>, 10> placements = {{
        {0, 0},  // any other value: top left
        {1, 1},  // centre
        {0, 0},  // top left
        {1, 0},  // top centre
        {2, 0},  // top right
        {0, 1},  // middle left
        {2, 1},  // middle right
        {0, 2},  // bottom left
        {1, 2},  // bottom centre
        {2, 2},  // bottom right
    }};
    // Growing from 100 × 100 to 200 × 150 gives the offset (50, 25) for anchor 1 and (100, 50) for
    // anchor 9. When the canvas shrinks the offsets turn negative. The range check keeps a stray
    // anchor inside the table.
    const auto& placement = placements[anchor >= 1 && anchor <= 9 ? anchor : 0];
    return CGPointMake(anchoredOffset(newSize.width - oldSize.width, placement[0]),
                       anchoredOffset(newSize.height - oldSize.height, placement[1]));
}

void KivImage3::resizeCanvasTo(CGSize size, int anchor) {
    resizeCanvasTo(size, canvasOffsetForResize(size_, size, anchor), false, QStringLiteral("Resize Canvas"));
}

void KivImage3::resizeCanvasTo(CGSize size, CGPoint offset, bool crop, const QString& undoTitle) {
    if (!rootLayers_ || !undoManager_ || !sizeIsAllowed(size) || !std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    // A feature that is already open belongs to the caller, who ends it. Only one opened here is
    // ended at the bottom.
    const bool startedFeature = !isFeaturing();
    if (startedFeature) startNilFeature();
    const CGSize oldSize = size_;
    // Runs before the grouping opens, because it may commit an open effects edit, which has to
    // stay a step of its own.
    startOperation();
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    // Has to come before the size and the layers change, since the undo step needs their state
    // from before.
    registerFullUndoFromSize(oldSize, size);
    setSize(size);
    const CGRect canvas = documentRectOfSize(size);
    // Offset first, then crop: the crop rectangle is given in the coordinates of the new canvas,
    // which the layers match only once they are shifted.
    rootLayers_->offsetBy(offset);
    if (crop) rootLayers_->cropToRect(canvas);
    if (hasSelection()) {
        selectable_->offsetBy(offset);
        if (crop) selectable_->cropToRect(canvas);
        selectable_->updateMarchingAnts();
    }
    endOperation();
    scaleToFit();
    updateLayersTreeView();
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, undoTitle, shared_from_this(), std::nullopt);
    if (startedFeature) endFeature();
}

// --- Image size ------------------------------------------------------------------------------------

void KivImage3::resizeTo(CGSize size, int interpolation, int resolution) {
    if (!rootLayers_ || !undoManager_ || !sizeIsAllowed(size)) return;
    // No feature is opened for a resize, so unless one is already running, endOperation gives the
    // active tool its drawable back.
    startOperation();
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    const CGSize oldSize = size_;
    registerFullUndoFromSize(oldSize, size);
    setSize(size);
    hideAndResetSymmetry();
    rootLayers_->resizeTo(size, interpolation, static_cast<float>(resolution));
    if (hasSelection()) {
        // The selection takes the same size, interpolation and resolution as the layers, so that
        // it keeps covering the same content.
        selectable_->resizeTo(size, interpolation, static_cast<float>(resolution));
        selectable_->updateMarchingAnts();
    }
    properties_->setInteger(resolution, QStringLiteral("resolution"));
    endOperation();
    scaleToFit();
    updateLayersTreeView();
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Resize Image"), shared_from_this(), std::nullopt);
}

// --- Rotation, flips and perspective --------------------------------------------------------------------

void KivImage3::imageTransformRotate90Right() { imageTransformRotate(std::numbers::pi / 2); }
void KivImage3::imageTransformRotate90Left() { imageTransformRotate(-std::numbers::pi / 2); }
void KivImage3::imageTransformRotate180() { imageTransformRotate(std::numbers::pi); }

// Turns the four corners about the canvas centre and lets the perspective path do the rest. With y
// running down, a positive angle turns clockwise. On a 400 × 300 canvas a quarter turn right sends
// the top left corner to (350, -50) and the top right one to (350, 350), so the turned box is 300
// × 400 with its origin at (50, -50).
void KivImage3::imageTransformRotate(double angle) {
    const double cx = size_.width / 2, cy = size_.height / 2;
    // Quarter turns keep whole pixels: cos(pi / 2) comes out as 6e-17, which
    // would leave every sample a hair off its pixel.
    const auto exact = [](double v) { return std::abs(v - std::round(v)) < 1e-12 ? std::round(v) : v; };
    // Other angles pass through unchanged: the cosine of 45°, about 0.707, is nowhere near a whole
    // number.
    const double c = exact(std::cos(angle)), s = exact(std::sin(angle));
    const auto turned = [&](double x, double y) {
        return CGPointMake(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c);
    };
    const double w = size_.width, h = size_.height;
    // The target corners go in the order top left, top right, bottom left, bottom right. The flips
    // below use the same order, and swapping two of them would twist the image.
    imageTransformPerspective(KivPerspectiveTransformMakeRectToQuad(
        documentRectOfSize(size_), turned(0, 0), turned(w, 0), turned(0, h), turned(w, h)));
}

void KivImage3::imageTransformFlipHorizontal() {
    const double w = size_.width, h = size_.height;
    // The left corners go to x = w and the right ones to x = 0, with y kept, so the bounding box
    // and the canvas size stay as they were.
    imageTransformPerspective(KivPerspectiveTransformMakeRectToQuad(
        documentRectOfSize(size_), CGPointMake(w, 0), CGPointMake(0, 0), CGPointMake(w, h), CGPointMake(0, h)));
}

void KivImage3::imageTransformFlipVertical() {
    const double w = size_.width, h = size_.height;
    // Here y is swapped between 0 and h and x is kept, so again the canvas size does not change.
    imageTransformPerspective(KivPerspectiveTransformMakeRectToQuad(
        documentRectOfSize(size_), CGPointMake(0, h), CGPointMake(w, h), CGPointMake(0, 0), CGPointMake(w, 0)));
}

void KivImage3::imageTransformPerspective(const KivPerspectiveTransform& transform) {
    if (!rootLayers_ || !undoManager_) return;
    const CGRect bounds =
        KivPointsBoundingRect(KivPointsApplyPerspectiveTransform(KivPointsFromRect(documentRectOfSize(size_)), transform));
    // Rounded because sizeIsAllowed refuses fractions: a 100 × 100 canvas turned by 45° has a box
    // about 141.42 wide and becomes 141 × 141.
    const CGSize newSize = CGSizeMake(std::round(bounds.size.width), std::round(bounds.size.height));
    // A transform that folds the canvas away or sends it beyond any size changes nothing.
    if (!std::isfinite(bounds.origin.x) || !std::isfinite(bounds.origin.y) || !sizeIsAllowed(newSize)) return;
    // Opened only after the checks above, because the endFeature at the bottom is what closes it
    // and an early return would leave the edit open.
    startNilFeature();
    // The negated box origin brings the result back to the canvas corner. For the quarter turn of
    // a 400 × 300 canvas, whose box starts at (50, -50), the shift is (-50, 50).
    const KivPerspectiveTransform placed = KivPerspectiveTransformTranslate(transform, -bounds.origin.x, -bounds.origin.y);
    startOperation();
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    const CGSize oldSize = size_;
    hideAndResetSymmetry();
    registerFullUndoFromSize(oldSize, newSize);
    setSize(newSize);
    rootLayers_->transform(placed, KivInterpolationLinear);
    if (hasSelection()) {
        // The selection goes through the same placed transform as the layers; with the unshifted
        // one it would end up beside its content.
        selectable_->transform(placed, KivInterpolationLinear);
        selectable_->updateMarchingAnts();
    }
    endOperation();
    scaleToFit();
    updateLayersTreeView();
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Transform Image"), shared_from_this(), std::nullopt);
    // Comes last, since it hands the active tool back, and the tool should find the finished
    // image.
    endFeature();
}

// --- Symmetry guide ------------------------------------------------------------------------------------

void KivImage3::hideAndResetSymmetry() {
    resetSymmetryToHorizontal();
    properties_->setBool(false, kSymmEnabled);
}

void KivImage3::scaleSymmetry(CGPoint scale) {
    // The points are stored as floats and widened to double for the calculation.
    const auto value = [this](const QString& key) { return static_cast<double>(properties_->floatForKey(key)); };
    // Each axis has its own factor: a point at (100, 50) scaled by (2, 0.5) moves to (200, 25).
    // Going through the setter below also redraws the guide and registers the undo.
    udpateSymmetryP1(CGPointMake(value(kSymmP1X) * scale.x, value(kSymmP1Y) * scale.y),
                     CGPointMake(value(kSymmP2X) * scale.x, value(kSymmP2Y) * scale.y));
}

void KivImage3::udpateSymmetryP1(CGPoint p1, CGPoint p2) {
    const auto value = [this](const QString& key) { return static_cast<double>(properties_->floatForKey(key)); };
    // Read before the properties are overwritten, as the undo handler needs the replaced points.
    const CGPoint oldP1 = CGPointMake(value(kSymmP1X), value(kSymmP1Y));
    const CGPoint oldP2 = CGPointMake(value(kSymmP2X), value(kSymmP2Y));
    properties_->setFloat(static_cast<float>(p1.x), kSymmP1X);
    properties_->setFloat(static_cast<float>(p1.y), kSymmP1Y);
    properties_->setFloat(static_cast<float>(p2.x), kSymmP2X);
    properties_->setFloat(static_cast<float>(p2.y), kSymmP2Y);
    // A tool that draws the guide redraws it from the properties.
    if (const auto target = std::dynamic_pointer_cast<KivActionTarget>(KivPresetGroup::activeTool()))
        target->performAction(kUpdateSymmHelpersAction);
    // The handler calls this same method with the old points, which registers the points it
    // replaces in turn, so the change can be redone. The image is held weakly, so the undo stack
    // does not keep it alive. Without an undo manager the points still change.
    if (undoManager_)
        undoManager_->registerUndo([weak = weak_from_this(), oldP1, oldP2] {
            if (const auto self = weak.lock()) self->udpateSymmetryP1(oldP1, oldP2);
        });
}
