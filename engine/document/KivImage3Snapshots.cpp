// Composite snapshots: the document's pixels flattened into one RAM buffer,
// as shown, of the selected layers alone, or as an adjustment layer receives
// them. Layers are switched through their flags for the render and put back
// without a trace in the undo history.

#include "engine/document/KivImage3.h"

#include "engine/document/KivGroupMerger.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "platform/UndoRegistrationOff.h"

#include <algorithm>

namespace {

const QString kEnabled = QStringLiteral("enabled");

void setEnabled(KivMerger& merger, bool enabled) {
    if (merger.hasEffects() && merger.isEnabled() != enabled) merger.properties()->setBool(enabled, kEnabled);
}

}  // namespace

bool KivImage3::areAllMergersReallyHidden(const MergerList& mergers) {
    return std::none_of(mergers.begin(), mergers.end(),
                        [](const auto& merger) { return merger->hasEffects() && merger->isReallyVisible(); });
}

std::shared_ptr<KivStorage2> KivImage3::mergedRAMStorage(bool wholeImage) {
    // The document as shown is the display's tiles as they are, cleaned where dirty.
    if (wholeImage) return exportStorageWithAttachedCGImage(false);
    const MergerList selected = selectedLayers();
    const bool single = selected.size() == 1;
    storeAllMergersEnabledProperty();
    if (single) storeMaskingForMergers(selected);
    // Selected layers that are all hidden are shown for it all the same; their
    // layer effects are left out.
    (void)enableForMergeWithMergers(selected, areAllMergersReallyHidden(selected), true);
    // One layer alone composites as a plain layer, even a mask or clipping mask.
    if (single) resetMaskingForMergers(selected);
    const auto snapshot = displaySnapshot();
    restoreAllMergersEnabledProperty();
    if (single) restoreMaskingForMergers(selected);
    updateGraph();
    return snapshot;
}

std::shared_ptr<KivStorage2> KivImage3::mergedRAMStorageForActiveAdjustmentLayer() {
    if (editState_.quickAdjusting) {
        const auto raster = activeLayer_ && activeLayer_->isLoadContentType()
                                ? std::dynamic_pointer_cast<KivLoadContentMerger>(activeLayer_)
                                : nullptr;
        if (!raster) return nullptr;
        return raster->getContentRAMStorageInRect(hasSelection() ? CGRectMake(0, 0, size_.width, size_.height)
                                                                 : CGRectInfinite);
    }
    if (!activeLayer_ || !activeLayer_->isAdjustmentType()) return nullptr;
    storeAllMergersEnabledProperty();
    enableSourceMergersForAdjustmentLayer(activeLayer_);
    const auto snapshot = displaySnapshot();
    restoreAllMergersEnabledProperty();
    updateGraph();
    return snapshot;
}

void KivImage3::enableSourceMergersForAdjustmentLayer(const std::shared_ptr<KivMerger>& adjustmentLayer) {
    if (!adjustmentLayer) return;
    const UndoRegistrationOff off(undoManager_.get());
    const MergerList all = allMergers();
    auto it = all.rbegin();
    // Everything from the top down to the adjustment itself is switched off.
    for (; it != all.rend(); ++it) {
        setEnabled(**it, false);
        if (*it == adjustmentLayer) {
            ++it;
            break;
        }
    }
    // A clipping adjustment receives only the layer it clips.
    if (adjustmentLayer->isClippingMask()) {
        for (; it != all.rend() && !(*it)->isContentType(); ++it) {
        }
        if (it != all.rend()) setEnabled(**it++, true);
        for (; it != all.rend(); ++it) setEnabled(**it, false);
    }
    for (const auto& group : adjustmentLayer->allAscendants()) setEnabled(*group, true);
}

std::shared_ptr<KivStorage2> KivImage3::displaySnapshot() {
    const auto rendered = renderDisplayInRect(CGRectMake(0, 0, size_.width, size_.height));
    return rendered ? rendered->getRAMStorageWithRect(CGRectMake(0, 0, size_.width, size_.height)) : nullptr;
}
