// KivImage3: the transform edit of the selected layers, the part move of the
// move tool and the apply core they share with the elastify edit.

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivPerspectiveTrans.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"

#include <cmath>

namespace {

// Null in gives null out, so an expired weak pointer can be passed straight in; a transformable of
// another class gives null as well.
std::shared_ptr<KivPerspectiveTrans> perspectiveTransOf(const std::shared_ptr<KivLoadContentMerger>& layer) {
    return layer ? std::dynamic_pointer_cast<KivPerspectiveTrans>(layer->transformable()) : nullptr;
}

// The text layers a transform edit is running on: they carry it themselves.
std::vector<std::shared_ptr<KivTextLayer>> transformingTextLayers(const KivImage3::MergerList& layers) {
    std::vector<std::shared_ptr<KivTextLayer>> texts;
    for (const auto& merger : layers)
        if (auto text = std::dynamic_pointer_cast<KivTextLayer>(merger); text && text->isTransforming())
            texts.push_back(std::move(text));
    return texts;
}

// A template because callers hold layers through different pointer types. Selectable layers are
// turned away; the document's selection is handled separately through selectable_.
template <class Pointer>
std::shared_ptr<KivLoadContentMerger> rasterLayer(const Pointer& merger) {
    const auto layer = std::dynamic_pointer_cast<KivLoadContentMerger>(merger);
    return layer && !layer->isSelectableType() ? layer : nullptr;
}

}  // namespace

// A part move, flagged by movingLayerPart, is not counted here.
bool KivImage3::isEditingInProgress() const {
    const EditState& state = editState_;
    return state.filtering || state.transforming || state.elastifying || state.featuring || state.quickAdjusting ||
           state.layerAdjusting || state.typing;
}

// Locks every raster layer of the document, not only those being edited, and the selection with
// them. endTransforming undoes it through unlockSize.
void KivImage3::lockSize() {
    for (const auto& merger : allLayers())
        if (const auto layer = rasterLayer(merger)) layer->setSizeLocked(true);
    if (selectable_) selectable_->setSizeLocked(true);
}

void KivImage3::unlockSize() {
    for (const auto& merger : allLayers())
        if (const auto layer = rasterLayer(merger)) layer->setSizeLocked(false);
    if (selectable_) selectable_->setSizeLocked(false);
}

// --- Transform edit -----------------------------------------------------------------------------------

void KivImage3::startTransforming() {
    deleteDrawableIfExists();
    // Sizes are brought up to date before lockSize fixes them for the length of the edit.
    updateSelectedLayerSizesIfNecessary();
    lockSize();
    editLayers_.clear();
    for (const auto& merger : selectedTransformableLayersInclLayersFromSelectedGroup())
        if (const auto layer = rasterLayer(merger)) {
            layer->startTransformingWithClass<KivPerspectiveTrans>();
            // Only raster layers are remembered in editLayers_. Text layers are found again later
            // by their own isTransforming state.
            editLayers_.push_back(layer);
        } else if (const auto text = std::dynamic_pointer_cast<KivTextLayer>(merger)) {
            text->startTransforming();
        }
    editState_.transforming = true;
    // A text layer transformed alone is handed its own matrix, which the
    // handles start on; otherwise they start where the layers are.
    if (const auto direct = std::dynamic_pointer_cast<KivTextLayer>(mergerForDirectTransform());
        direct && direct->isTransforming()) {
        // Set before the matrix is sent, so that the text already takes it as its whole matrix and
        // not as a change.
        direct->setTransformDirect(true);
        setTransformablePerspectiveTransform(KivPerspectiveTransformMakeWithAffineTransform(direct->textTransform()));
    } else {
        setTransformablePerspectiveTransform(KivPerspectiveTransformIdentity);
    }
}

// The transform replaces the previous one and is not added to it, so callers pass the whole
// transform of the edit each time. Raster layers that no longer exist are skipped.
void KivImage3::setTransformablePerspectiveTransform(const KivPerspectiveTransform& transform) {
    currentPerspectiveTransform_ = transform;
    for (const auto& weak : editLayers_)
        if (const auto trans = perspectiveTransOf(weak.lock())) trans->setPerspectiveTransform(transform);
    for (const auto& text : transformingTextLayers(allContentMergers())) text->setPerspectiveTransform(transform);
    if (const auto view = canvas()) view->layerModified();
}

// Refreshing is stopped here and stays stopped on return; the caller must start it again once its
// own remaining steps are done.
void KivImage3::applyTransformingCore(const MergerList& layers) {
    KivProcessingManager::sharedInstance().stopRefreshing();
    storeAllMergersEnabledProperty();
    storeMaskingForMergers(layers);
    (void)enableForMergeWithMergers(layers, true, false);
    // Enabled flags and masking were stored above, because both are changed for the apply and put
    // back after it.
    resetMaskingForMergers(layers);
    // The graph has to follow the changed flags before the layers are applied, and again after
    // they are restored.
    updateGraph();
    for (const auto& merger : layers)
        if (const auto layer = rasterLayer(merger))
            layer->applyTransforming();
        else if (const auto text = std::dynamic_pointer_cast<KivTextLayer>(merger); text && text->isTransforming())
            text->applyTransforming();
    restoreAllMergersEnabledProperty();
    restoreMaskingForMergers(layers);
    updateGraph();
}

void KivImage3::moveSelectionByCurrentTransform() {
    if (!hasSelection() || !selectable_) return;
    // A text layer transformed directly was sent its whole matrix: the
    // selection moves by the change since the edit began, as the text did.
    KivPerspectiveTransform change = currentPerspectiveTransform_;
    // With the text at a translation of (10, 0) before the edit and a current matrix of (15, 0),
    // the inverse gives (-10, 0) and the change is (5, 0). Without a direct text layer the edit
    // began at identity, so the current transform already is the change.
    for (const auto& text : transformingTextLayers(allContentMergers()))
        if (text->transformDirect())
            change = KivPerspectiveTransformConcat(
                KivPerspectiveTransformInvert(KivPerspectiveTransformMakeWithAffineTransform(text->transformBeforeTransform())),
                currentPerspectiveTransform_);
    // The selection takes no part in the live edit, so its whole transform is started, set,
    // applied and ended here in one go.
    selectable_->startTransformingWithClass<KivPerspectiveTrans>();
    if (const auto trans = std::dynamic_pointer_cast<KivPerspectiveTrans>(selectable_->transformable())) {
        trans->setPerspectiveTransform(change);
        trans->updateParametersIfNecessary();
        trans->applyTransforming();
    }
    selectable_->endTransforming();
    selectable_->updateMarchingAnts();
}

void KivImage3::applyTransformingWithUndoTitle(const QString& title) {
    if (!undoManager_) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    // Raster layers come from editLayers_ and text layers from their own state, so a selection
    // changed during the edit does not alter what is applied.
    MergerList layers;
    for (const auto& weak : editLayers_)
        if (const auto layer = weak.lock()) layers.push_back(layer);
    for (const auto& text : transformingTextLayers(allContentMergers())) layers.push_back(text);
    applyTransformingCore(layers);
    // Runs while the text layers are still transforming, since it reads their matrix from before
    // the edit; endTransforming must come later.
    moveSelectionByCurrentTransform();
    KivProcessingManager::sharedInstance().startRefreshing();
    // The step is named before its group closes, so that an empty group cannot rename the step
    // before it.
    finalizeUndoWithTitle(*undoManager_, title, shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
    updateLayersTreeView();
}

void KivImage3::endTransforming() {
    // The layers the edit began with, whatever is selected now (an undo may have changed it).
    for (const auto& weak : editLayers_)
        if (const auto layer = weak.lock(); perspectiveTransOf(layer)) layer->endTransforming();
    editLayers_.clear();
    // Searches all content layers, since text layers are not held in editLayers_.
    for (const auto& text : transformingTextLayers(allContentMergers())) text->endTransforming();
    unlockSize();
    editState_.transforming = false;
}

// --- Part move ------------------------------------------------------------------------------------------

void KivImage3::startMovingLayerPartWithDuplicate(bool duplicate) {
    // Only an active raster layer can have a part moved; for anything else the edit does not start
    // and no state changes.
    const auto layer = rasterLayer(layerTypeActiveLayer());
    if (!layer) return;
    updateSelectedLayerSizesIfNecessary();
    layer->updateSizeIfNecessary();
    if (selectable_) {
        selectable_->updateSizeIfNecessary();
        selectable_->setSizeLocked(true);
    }
    layer->setSizeLocked(true);
    layer->startTransformingWithClass<KivPerspectiveTrans>();
    // When duplicating, the selected part is not cut from its old place, so the move leaves the
    // original standing.
    if (const auto trans = perspectiveTransOf(layer)) trans->setDontCutSelectedPart(duplicate);
    editLayers_.assign(1, layer);
    editState_.movingLayerPart = true;
    // Starts from a zero offset, which also replaces any transform left from an earlier edit.
    setMovingLayerPartOffset(CGPointMake(0, 0));
}

void KivImage3::setMovingLayerPartOffset(CGPoint offset) {
    // Offsets are rounded to whole pixels, halves away from zero: (10.4, -2.5) becomes (10, -3).
    // The offset counts from the start of the move, not from the last call.
    currentPerspectiveTransform_ = KivPerspectiveTransformMakeTranslation(std::round(offset.x), std::round(offset.y));
    if (const auto trans = perspectiveTransOf(rasterLayer(layerTypeActiveLayer())))
        trans->setPerspectiveTransform(currentPerspectiveTransform_);
    if (const auto view = canvas()) view->layerModified();
}

void KivImage3::applyMovingLayerPartWithUndoTitle(const QString& title) {
    const auto layer = rasterLayer(layerTypeActiveLayer());
    if (!layer || !undoManager_) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    applyTransformingCore(MergerList{layer});
    // Unlike the transform edit, this method also ends the edit, so endTransforming is not needed
    // after it.
    layer->endTransforming();
    // Uses the same rounded translation the layer was given, so the selection stays on the moved
    // part.
    moveSelectionByCurrentTransform();
    // Only this layer and the selection were locked at the start, so unlockSize is not used.
    layer->setSizeLocked(false);
    if (selectable_) selectable_->setSizeLocked(false);
    KivProcessingManager::sharedInstance().startRefreshing();
    finalizeUndoWithTitle(*undoManager_, title, shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
    updateLayersTreeView();
    editLayers_.clear();
    editState_.movingLayerPart = false;
}
