// The document's elastify commands: attaching an elastify merger to every
// selected raster layer while the elastify tool is active, forwarding dabs,
// undo steps, resets and refreshes to the active layer's merger, and applying it.

#include "engine/document/KivCanvas.h"
#include "engine/document/KivElastifyTrans.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"

namespace {

using MergerList = KivImage3::MergerList;

// The selected raster layers that take an elastify merger, the raster layers of
// selected groups included.
std::vector<std::shared_ptr<KivLoadContentMerger>> elastifiableLayers(const MergerList& mergers) {
    std::vector<std::shared_ptr<KivLoadContentMerger>> layers;
    // The list may hold other kinds of merger, and the filter drops them. The static cast below is
    // unchecked, so the isLoadContentType test has to stay in front of it.
    for (const auto& merger : mergers)
        if (merger->isLoadContentType() && !merger->isSelectableType())
            layers.push_back(std::static_pointer_cast<KivLoadContentMerger>(merger));
    return layers;
}

}  // namespace

// Null both when the active layer is no raster layer and when its transformable is of another
// kind. The forwarding methods below take null as nothing to do, so they can be called outside an
// elastify edit.
std::shared_ptr<KivElastifyTrans> KivImage3::activeElastifyTrans() const {
    const auto layer = std::dynamic_pointer_cast<KivLoadContentMerger>(activeLayer_);
    return layer ? std::dynamic_pointer_cast<KivElastifyTrans>(layer->transformable()) : nullptr;
}

void KivImage3::startElastifying() {
    deleteDrawableIfExists();
    updateSelectedLayerSizesIfNecessary();
    lockSize();
    // The list is rebuilt from the current selection, and endElastifying later works from this
    // list, so a selection changed during the edit does not alter which layers are ended.
    editLayers_.clear();
    for (const auto& layer : elastifiableLayers(selectedTransformableLayersInclLayersFromSelectedGroup())) {
        layer->startTransformingWithClass<KivElastifyTrans>();
        editLayers_.push_back(layer);
    }
    editState_.elastifying = true;
}

void KivImage3::endElastifying() {
    // The list holds weak references: a layer freed during the edit is skipped, and so is one
    // whose transformable is no longer an elastify merger.
    for (const auto& weak : editLayers_)
        if (const auto layer = weak.lock(); layer && std::dynamic_pointer_cast<KivElastifyTrans>(layer->transformable()))
            layer->endTransforming();
    editLayers_.clear();
    unlockSize();
    editState_.elastifying = false;
}

// With refresh off, a caller can lay down several dabs and then show them together through
// refreshElastifying.
void KivImage3::elastifyAtLocation(CGPoint location, float pressure, float size, CGPoint vector, int64_t mode,
                                   bool refresh) {
    const auto merger = activeElastifyTrans();
    if (!merger) return;
    merger->elastifyAtLocation(location, pressure, size, vector, mode);
    if (refresh) merger->refresh();
}

void KivImage3::elastifyAddUndoStep() {
    if (const auto merger = activeElastifyTrans()) merger->addUndoStep();
}

double KivImage3::elastifySizeInLayerPixels() const {
    const auto merger = activeElastifyTrans();
    // Without a merger the size is 1.0 and not 0, so a caller can still multiply or divide by it.
    return merger ? merger->elastifySizeInLayerPixels() : 1.0;
}

void KivImage3::resetElastifying() {
    if (const auto merger = activeElastifyTrans()) merger->reset();
}

void KivImage3::refreshElastifying() {
    if (const auto merger = activeElastifyTrans()) merger->refresh();
}

void KivImage3::applyElastifyingWithUndoTitle(const QString& title, std::function<void()> completion) {
    // The callback holds the image weakly, so waiting for the progress display does not keep the
    // document alive. The progress is hidden and the completion runs even if the image is gone or
    // nothing could be applied.
    KivRequestShowProgress(QStringLiteral("Processing..."), QString(), KivProgressAlertKind::Activity, true,
                           [weak = weak_from_this(), title, completion] {
                               if (const auto image = weak.lock()) image->applyElastifyingNowWithUndoTitle(title);
                               KivRequestHideProgress();
                               if (completion) completion();
                           });
}

void KivImage3::applyElastifyingNowWithUndoTitle(const QString& title) {
    const auto layer = std::dynamic_pointer_cast<KivLoadContentMerger>(activeLayer_);
    // Checked before the undo grouping opens, so an early return leaves no group open.
    if (!layer || !activeElastifyTrans() || !undoManager_) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    // Only the active layer is deformed, though every selected one shows its field.
    applyTransformingCore(MergerList{layer});
    KivProcessingManager::sharedInstance().startRefreshing();
    finalizeUndoWithTitle(*undoManager_, title, shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
    updateLayersTreeView();
    updateLayerThumbnails();
    refreshCanvas();
}
