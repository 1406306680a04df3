#include "engine/selection/KivSelectionModifyProcessor.h"

#include "engine/selection/KivSelectionMask.h"
#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

std::shared_ptr<KivSelectionModifyProcessor> KivSelectionModifyProcessor::initWithSelection(
    const std::shared_ptr<KivSelectionMask>& selection) {
    auto processor = std::make_shared<KivSelectionModifyProcessor>();
    processor->selection_ = selection;
    return processor;
}

template <class Passes>
void KivSelectionModifyProcessor::process(const Passes& passes) {
    const auto mask = selection();
    const auto tiles = mask ? mask->getTiledBuffer() : nullptr;
    if (!tiles) return;
    const auto copy = tiles->getRAMStorageWithRect(CGRectInfinite);
    if (copy->data8()) {
        passes(KivMaskPlane{copy->data8(), copy->width(), copy->height(), copy->bytesPerRow()});
        mask->renderMarchingAntsFromCopy(*copy);
        tiles->applyRAMStorage(*copy, CGRectInfinite);
    }
    copy->cleanup();
}

void KivSelectionModifyProcessor::expandWithRadius(int32_t radius) {
    process([radius](const KivMaskPlane& plane) { KivDistanceMask(plane, radius, KivMaskDistance::Outside); });
}

void KivSelectionModifyProcessor::contractWithRadius(int32_t radius) {
    process([radius](const KivMaskPlane& plane) { KivDistanceMask(plane, radius, KivMaskDistance::Inside); });
}

void KivSelectionModifyProcessor::smoothWithRadius(int32_t radius) {
    process([radius](const KivMaskPlane& plane) { KivSmoothMask(plane, radius); });
}

void KivSelectionModifyProcessor::borderWithRadius(int32_t radius) {
    process([radius](const KivMaskPlane& plane) { KivDistanceMask(plane, radius, KivMaskDistance::Centre); });
}

void KivSelectionModifyProcessor::blurWithRadius(int32_t radius) {
    process([radius](const KivMaskPlane& plane) { KivBlurMask(plane, radius, false); });
}
