#include "engine/brush/KivBucketDrawable.h"

#include "engine/document/KivImage3.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivMonoToColorOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPrepareToBucketFillOperation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"

#include <algorithm>

namespace {

std::shared_ptr<KivStorage2> clearMaskStorage(CGSize size, const QString& name) {
    auto storage = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::OneComponent8);
    storage->setName(name);
    storage->allocRAM();
    return storage;
}

}  // namespace

KivBucketDrawable::~KivBucketDrawable() = default;

void KivBucketDrawable::setFillBlendMode(int64_t mode) {
    fillBlendMode_ = mode;
    invalidateParameters();
}

void KivBucketDrawable::setFillOpacity(float opacity) {
    fillOpacity_ = opacity;
    invalidateParameters();
}

void KivBucketDrawable::setFillColor(std::optional<Color> color) { fillColor_ = std::move(color); }

void KivBucketDrawable::setFillSample(int64_t sample) {
    fillSample_ = sample;
    invalidateParameters();
}

void KivBucketDrawable::setFillEdge(int64_t edge) {
    fillEdge_ = edge;
    invalidateParameters();
}

bool KivBucketDrawable::smartEdgesOnCurrentLayer() const {
    return fillEdge_ == KivFillEdgeSmart && fillSample_ == SampleCurrentLayer;
}

uint64_t KivBucketDrawable::workingBytesForSize(CGSize size) {
    // The RGBA sample, the distance map and the mask.
    return static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height) * 6;
}

KivOperationClassRef KivBucketDrawable::mergeNodeOperation() {
    const int blending = static_cast<int>(fillBlendMode_);
    return smartEdgesOnCurrentLayer() ? KivFullBlendOperationClassForBlending(blending)
                                      : KivBlendOperationClassForBlending(blending);
}

void KivBucketDrawable::updateOperationsParameters() {
    KivDrawable3::updateOperationsParameters();
    if (!smartEdgesOnCurrentLayer()) return;
    if (const auto node = mergeNode(); node && node->operation()) {
        node->operation()->setParameter(seedColor_.alpha() != 0 ? 3 : 2, KivParameterKey::merge);
        node->operation()->setParameter(seedColor_, KivParameterKey::inputColor);
    }
}

bool KivBucketDrawable::fillWithSeedLocation(CGPoint location, Error* error) {
    const auto owner = layer();
    const auto shown = document();
    if (!owner || !shown || !owner->contentBuffer() || !contentBuffer()) return false;
    const CGSize size = shown->size();
    const CGRect whole = CGRectMake(0, 0, size.width, size.height);
    // A seed off the image fills nothing (and NaN seeds fail every comparison).
    if (!(location.x >= 0 && location.y >= 0 && location.x < size.width && location.y < size.height)) return true;

    KivStorageManager& manager = KivStorageManager::sharedInstance();
    const uint64_t bytes = workingBytesForSize(size);
    const auto pixels = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    const uint64_t longestSide = std::max(static_cast<uint64_t>(size.width), static_cast<uint64_t>(size.height));
    if (!manager.reserveWorkingMemory(pixels, bytes, error, longestSide)) return false;

    mergerContentStoragesToBlit_ = std::vector<StoragePtr>();
    owner->updateSizeIfNecessary();
    owner->invalidateParameters();

    const auto sample = fillSample_ == SampleAllLayers ? shown->mergedRAMStorage(true)
                                                       : owner->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(whole);
    if (!sample) return false;
    if (!sample->data8()) sample->lockInRAMToRead();
    seedColor_ = sample->colorAtLocation(location).value_or(Color::clearColor());
    invalidateParameters();

    const auto prepared = clearMaskStorage(size, QStringLiteral("Prepared Fill Storage"));
    const auto prepare = KivPrepareToBucketFillOperation::createOperation();
    prepare->setParameter(seedColor_, KivParameterKey::seedColor);
    prepare->setInputStorage1(sample);
    prepare->setOutputStorage(prepared);
    prepare->process();
    sample->cleanup();

    auto mask = clearMaskStorage(size, QStringLiteral("Fill Storage"));
    const auto fill = KivBucketFillOperation::createOperation();
    fill->setParameter(fillTolerance_, KivParameterKey::tolerance);
    fill->setParameter(location.x, KivParameterKey::seedX);
    fill->setParameter(location.y, KivParameterKey::seedY);
    fill->setParameter(true, KivParameterKey::contiguous);
    fill->setParameter(static_cast<int>(fillEdge_), KivParameterKey::edge);
    fill->setParameter(static_cast<int>(fillSample_), KivParameterKey::sample);
    fill->setInputStorage1(prepared);
    fill->setOutputStorage(mask);
    fill->process();
    prepared->cleanup();

    const CGRect filled = fill->filledRect();
    if (CGRectIsNull(filled)) {
        mask->cleanup();
        return true;
    }
    if (!CGRectEqualToRect(filled, whole)) mask->cropToRect(filled);

    const auto drawn = contentBuffer()->bufferInLevel(1);
    const auto coloured = drawn->getRAMStorageWithRect(filled);
    const auto colour = KivMonoToColorOperation::createOperation();
    colour->setParameter(fillColor_.value_or(Color::whiteColor()), KivParameterKey::inputColor);
    colour->setInputStorage1(mask);
    colour->setOutputStorage(coloured);
    colour->process();
    mask->cleanup();
    drawn->applyRAMStorage(*coloured, filled);
    coloured->cleanup();

    if (const auto node = contentNode()) node->dirtyRect(filled);
    if (const auto node = owner->contentNode()) node->dirtyRect(filled);
    auto& toBlit = *mergerContentStoragesToBlit_;
    for (const auto& tile : owner->contentBuffer()->bufferInLevel(1)->storagesInRect(filled))
        if (std::find(toBlit.begin(), toBlit.end(), tile) == toBlit.end()) toBlit.push_back(tile);
    blit();
    return true;
}
