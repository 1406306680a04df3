/*
 * Forwards tool calls to the image it holds, or to the canvas, guidelines and selection objects
 * reached through it. Those objects are looked up on each call, so a canvas or mask that comes or
 * goes later is noticed. Where one is missing, queries give a neutral value and commands do
 * nothing. The shape selections share one path that makes the mask before writing it; the other
 * selection calls work with what is there. Layer modification and elastify state stays with the
 * canvas and the image, as this object keeps nothing but the image.
 */
#include "engine/tools/KivImageDocument.h"

#include "engine/tools/KivStrokeToolDrawable.h"

#include "engine/brush/KivStrokeDrawable.h"
#include "engine/document/KivLoadContentMerger.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivMerger.h"

std::shared_ptr<KivImageDocument> KivImageDocument::initWithImage(const std::shared_ptr<KivImage3>& image) {
    if (!image) return nullptr;
    // The constructor is private, so make_shared cannot reach it. Thanks to the null test above,
    // methods may use image_ without a check.
    return std::shared_ptr<KivImageDocument>(new KivImageDocument(image));
}

std::shared_ptr<KivPropertiesImage> KivImageDocument::propertiesImage() const { return image_; }

std::shared_ptr<KivGraphImage> KivImageDocument::graphImage() const { return image_; }

std::shared_ptr<KivToolDocument> KivImageDocument::toolDocument() const {
    // In a const method shared_from_this gives a pointer to const, hence the cast. It shares the
    // existing ownership, so the object must already be held by a shared_ptr, as initWithImage
    // ensures.
    return std::const_pointer_cast<KivImageDocument>(shared_from_this());
}

// Without a canvas the point comes back unchanged, which agrees with the angle of 0 and the zoom
// of 1 given in that case: (3, 4) stays (3, 4) in both directions.
CGPoint KivImageDocument::convertPointToDocumentSpace(CGPoint point) const {
    const auto canvas = image_->canvas();
    return canvas ? canvas->convertPointToDocumentSpace(point) : point;
}

CGPoint KivImageDocument::convertPointFromDocumentSpace(CGPoint point) const {
    const auto canvas = image_->canvas();
    return canvas ? canvas->convertPointFromDocumentSpace(point) : point;
}

float KivImageDocument::canvasAngle() const {
    const auto canvas = image_->canvas();
    return canvas ? canvas->canvasAngle() : 0.0f;
}

float KivImageDocument::zoom() const {
    const auto canvas = image_->canvas();
    return canvas ? canvas->canvasZoom() : 1.0f;
}

std::shared_ptr<KivCanvas> KivImageDocument::canvas() const { return image_->canvas(); }

// The canvas and its view are tested separately, since either can be null; callers must be ready
// for a zero size, for example before dividing by it.
CGSize KivImageDocument::canvasViewSize() const {
    const auto canvas = image_->canvas();
    const auto view = canvas ? canvas->canvasView() : nullptr;
    return view ? view->frameSize() : CGSizeZero;
}

void KivImageDocument::fullRefresh() {
    if (const auto canvas = image_->canvas()) canvas->fullRefresh();
}

void KivImageDocument::redrawCursor() {
    if (const auto canvas = image_->canvas()) canvas->redrawCursor();
}

CGPoint KivImageDocument::snappedLocation(CGPoint point) const {
    const auto& guidelines = image_->guidelines();
    return guidelines ? guidelines->snappedLocation(point) : point;
}

CGPoint KivImageDocument::snappedLocationOnLine(CGPoint point, CGPoint p1, CGPoint p2) const {
    const auto& guidelines = image_->guidelines();
    return guidelines ? guidelines->snappedLocation(point, p1, p2) : point;
}

// Without guidelines the base class decides, so the answer for no snapping is kept in one place.
CGSize KivImageDocument::snappingDistance(CGPoint point) const {
    const auto& guidelines = image_->guidelines();
    return guidelines ? guidelines->snappingDistance(point) : KivToolDocument::snappingDistance(point);
}

// The fallback takes just the point; the line matters only to the guidelines.
CGSize KivImageDocument::snappingDistanceOnLine(CGPoint point, CGPoint p1, CGPoint p2) const {
    const auto& guidelines = image_->guidelines();
    return guidelines ? guidelines->snappingDistance(point, p1, p2) : KivToolDocument::snappingDistance(point);
}

void KivImageDocument::enableSnappingToGuidelines() { image_->enableSnappingToGuidelines(); }

std::optional<KivToolDocument::ActiveLayer> KivImageDocument::activeLayer() const {
    const auto& layer = image_->activeLayer();
    if (!layer) return std::nullopt;
    // The flags are read now, so the result does not follow later changes to the layer. Their
    // order must match the fields of ActiveLayer, because swapped flags would still compile.
    return ActiveLayer{layer->isReallyVisible(), layer->isLoadContentType(), layer->isTextType(),
                       layer->isAdjustmentType()};
}

std::shared_ptr<KivToolDrawable> KivImageDocument::activeDrawable() const {
    // The cast gives null both for no active layer and for a layer of another type; in either case
    // the tools get no drawable.
    const auto layer = std::dynamic_pointer_cast<KivLoadContentMerger>(image_->activeLayer());
    if (!layer) return nullptr;
    // A drawable that is missing or of another type reaches initWithLayer as null, so that call
    // settles the case.
    return KivStrokeToolDrawable::initWithLayer(layer, std::dynamic_pointer_cast<KivStrokeDrawable>(layer->drawable()));
}

void KivImageDocument::addDrawableIfActiveToolNeedsIt() { image_->addDrawableIfActiveToolNeedsIt(); }

void KivImageDocument::deleteDrawableIfExists() { image_->deleteDrawableIfExists(); }

std::shared_ptr<KivProperties> KivImageDocument::imageProperties() const { return image_->properties(); }

void KivImageDocument::resetSymmetryToHorizontal() { image_->resetSymmetryToHorizontal(); }

void KivImageDocument::resetSymmetryToVertical() { image_->resetSymmetryToVertical(); }

void KivImageDocument::configureDynamicGuidesForHandle() {
    // Both arguments are empty because a handle is being moved, not layers.
    if (const auto& guidelines = image_->guidelines()) guidelines->configureDynamicBeforeMovingMergers({}, {});
}

void KivImageDocument::updateDynamicGuidesWithRect(CGRect rect) {
    if (const auto& guidelines = image_->guidelines()) guidelines->updateDynamicWithRect(rect);
}

void KivImageDocument::resetDynamicGuides() {
    if (const auto& guidelines = image_->guidelines()) guidelines->resetDynamic();
}

void KivImageDocument::fullRefreshSynchronously() {
    if (const auto canvas = image_->canvas()) canvas->fullRefreshSynchronously();
}

// --- Layer modification and elastify -----------------------------------------------------------------

bool KivImageDocument::hasSelectedLayers() const { return image_->hasSelectedLayers(); }

void KivImageDocument::startLayerModification() {
    if (const auto canvas = image_->canvas()) canvas->startLayerModification();
}

// The canvas is looked up again here, so a finish after the canvas has gone does nothing.
void KivImageDocument::finishLayerModification() {
    if (const auto canvas = image_->canvas()) canvas->finishLayerModification();
}

void KivImageDocument::updateCanvasContent() {
    if (const auto canvas = image_->canvas()) canvas->updateCanvasContent();
}

void KivImageDocument::startElastifying() { image_->startElastifying(); }

void KivImageDocument::endElastifying() { image_->endElastifying(); }

void KivImageDocument::elastifyAtLocation(CGPoint location, float pressure, float size, CGPoint vector,
                                          int64_t mode, bool refresh) {
    image_->elastifyAtLocation(location, pressure, size, vector, mode, refresh);
}

void KivImageDocument::elastifyAddUndoStep() { image_->elastifyAddUndoStep(); }

double KivImageDocument::elastifySizeInLayerPixels() const { return image_->elastifySizeInLayerPixels(); }

bool KivImageDocument::hasElastifyMerger() const { return image_->activeElastifyTrans() != nullptr; }

void KivImageDocument::resetElastifying() { image_->resetElastifying(); }

void KivImageDocument::refreshElastifying() { image_->refreshElastifying(); }

void KivImageDocument::applyElastifyingWithUndoTitle(const QString& title, std::function<void()> completion) {
    // The completion is handed on and not called here, so when it runs is up to the image.
    image_->applyElastifyingWithUndoTitle(title, std::move(completion));
}

std::optional<Color> KivImageDocument::sampleColorAtPoint(CGPoint point) { return image_->sampleColorAtPoint(point); }

std::optional<Color> KivImageDocument::sampleColorInActiveLayerAtPoint(CGPoint point) {
    return image_->sampleColorInActiveLayerAtPoint(point);
}

std::vector<Color> KivImageDocument::sampleAreaAtPoint(CGPoint point, int size) {
    return image_->sampleAreaAtPoint(point, size);
}

// --- Selection ---------------------------------------------------------------------------------------

CGSize KivImageDocument::documentSize() const {
    // Taken from the image, so the size is known even without a canvas.
    return image_ ? image_->size() : CGSizeZero;
}

bool KivImageDocument::isPixelSelectedAtLocation(CGPoint location) const {
    return image_ && image_->select() && image_->select()->isPixelSelectedAtLocation(location);
}

bool KivImageDocument::hasSelection() const {
    return image_ && image_->select() && image_->select()->hasSelection();
}

CGRect KivImageDocument::selectionContentBounds() const {
    // CGRectNull tells callers that there is no rectangle at all, which differs from a mask with
    // empty bounds.
    return image_ && image_->selectable() ? image_->selectable()->contentBoundsInDocumentSpace() : CGRectNull;
}

std::shared_ptr<KivGuidelines> KivImageDocument::guidelines() const {
    return image_ ? image_->guidelines() : nullptr;
}

CGRect KivImageDocument::selectionMaskRect() const {
    if (image_ && image_->selectable()) return image_->selectable()->rectInDocumentSpace();
    return KivToolDocument::selectionMaskRect();
}

void KivImageDocument::setSelectionCombineMode(int64_t mode) {
    // No mask is made here, unlike in the shape calls: the mode goes to an existing mask or is
    // dropped.
    if (image_ && image_->selectable()) image_->selectable()->setCombineMode(mode);
}

void KivImageDocument::setMarchingAntsDeltaInScreenSpace(CGPoint delta) {
    if (image_ && image_->selectable()) image_->selectable()->setMarchingAntsDeltaInScreenSpace(delta);
}

void KivImageDocument::moveSelectionWithDelta(CGPoint delta) {
    if (image_ && image_->selectable()) image_->selectable()->moveWithDelta(delta);
}

std::shared_ptr<KivSelectable> KivImageDocument::selectableForShape() {
    if (!image_ || !image_->select()) return nullptr;
    // The order matters: selectable() may be null until the add, so it is read last, and the layer
    // size is brought up to date before the caller writes its shape.
    image_->select()->addSelectableIfNecessary();
    image_->updateActiveLayerSizeIfNecessary();
    return image_->selectable();
}

void KivImageDocument::selectRectangle(CGRect rect) {
    // Null here means that there is no selection element or that no mask could be had; the shape
    // is then skipped, as in the other shape calls.
    if (const auto mask = selectableForShape()) mask->selectRectangle(rect);
}

void KivImageDocument::selectEllipse(CGRect rect, bool hardEdges) {
    if (const auto mask = selectableForShape()) mask->selectEllipse(rect, hardEdges);
}

void KivImageDocument::selectLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) {
    if (const auto mask = selectableForShape()) mask->selectLasso(points, hardEdges, blur);
}

void KivImageDocument::selectPolyLasso(const std::vector<CGPoint>& points, bool hardEdges, float blur) {
    if (const auto mask = selectableForShape()) mask->selectPolyLasso(points, hardEdges, blur);
}

void KivImageDocument::selectMagicWandAtPoint(CGPoint point, float tolerance, bool contiguous, int64_t edge,
                                              int64_t sample) {
    if (const auto mask = selectableForShape()) mask->selectMagicWandAtPoint(point, tolerance, contiguous, edge, sample);
}

void KivImageDocument::deselect() {
    // Goes to the selection element and not through selectableForShape, so no mask is asked for
    // just to be cleared.
    if (image_ && image_->select()) image_->select()->deselect();
}
