#include "engine/brush/KivBucketDrawable.h"

#include "engine/document/KivImage3.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivDabPixels.h"
#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivMonoToColorOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPrepareToBucketFillOperation.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using StoragePtr = std::shared_ptr<KivStorage2>;

int64_t integral(double v) { return static_cast<int64_t>(v); }

// Tiles the CPU reads and writes byte for byte: 8-bit RGBA, not half-packed.
bool holdsPlainBytes(const std::vector<StoragePtr>& tiles) {
    return std::all_of(tiles.begin(), tiles.end(), [](const StoragePtr& tile) {
        return tile && tile->format() == KivPixelFormat::RGBA8 && !tile->halfPacked();
    });
}

// The colour under the seed, as the whole image read from the tiles gives it.
Color colorUnderSeed(KivTiledBuffer& buffer, CGPoint location) {
    const double x = std::floor(location.x), y = std::floor(location.y);
    const auto pixel = buffer.getRAMStorageWithRect(CGRectMake(x, y, 1, 1));
    const Color color = pixel->colorAtLocation(CGPointMake(location.x - x, location.y - y)).value_or(Color::clearColor());
    pixel->cleanup();
    return color;
}

// The distance map of the whole image made straight from the layer's tiles, a
// worker to a tile, with no copy of the image in between. False, with nothing
// written, unless the tiles are 8-bit RGBA in RAM covering every pixel of it.
bool distancesFromTiles(KivTiledBuffer& buffer, const Color& seed, KivStorage2& distances) {
    const CGRect image = CGRectMake(0, 0, distances.width(), distances.height());
    const auto mip = buffer.mipmapBuffer();
    if (!mip || !CGRectContainsRect(mip->rectInDocumentSpace(), image)) return false;
    const std::vector<StoragePtr> tiles = buffer.storagesInRect(image);
    if (!holdsPlainBytes(tiles)) return false;
    std::vector<CGRect> parts;
    int64_t covered = 0;
    for (const auto& tile : tiles) {
        const CGRect part = CGRectIntersection(tile->untrimmedRectInPixels(), image);
        parts.push_back(part);
        if (!CGRectIsNull(part)) covered += integral(part.size.width) * integral(part.size.height);
    }
    if (covered != integral(image.size.width) * integral(image.size.height)) return false;
    // A tile of one colour is not read: its colour says what every pixel is
    // (reading it would first give a swapped-out tile a texture and read that back).
    // On a software renderer a tile read out of its texture keeps its pixels in
    // RAM, where the next fill and the CPU compositor read them, rather than
    // reading them back again each time.
    const bool inRAM = KivGPUContext::rendersOnTheCPU();
    std::vector<KivStorage2Lock> locks;
    locks.reserve(tiles.size());
    std::vector<char> plain;
    for (const auto& tile : tiles) {
        plain.push_back(tile->plainColor().has_value());
        if (plain.back()) continue;
        if (inRAM) (void)tile->keepInRAM();
        locks.emplace_back(*tile, KivStorage2Lock::Access::Read);
        if (!tile->data8()) return false;
    }
    const auto components = KivPrepareToBucketFillOperation::seedComponents(seed);
    dispatchApply(tiles.size(), [&](std::size_t i) {
        const KivStorage2& tile = *tiles[i];
        const CGRect part = parts[i];
        if (CGRectIsNull(part)) return;
        const CGRect tileRect = tile.untrimmedRectInPixels();
        const int width = static_cast<int>(part.size.width);
        const int64_t first = integral(part.origin.y), end = integral(CGRectGetMaxY(part));
        const auto distancesAt = [&](int64_t y) {
            return distances.data8() + y * distances.bytesPerRow() + integral(part.origin.x);
        };
        if (plain[i]) {
            // Every row of the tile has the same distances: one is measured and copied.
            const Color& colour = *tile.plainColor();
            const float value[4] = {float(colour.red()), float(colour.green()), float(colour.blue()),
                                    float(colour.alpha())};
            std::array<uint8_t, 4> pixel{};
            KivDabPixels<KivPixelFormat::RGBA8>::store(pixel.data(), value);
            std::vector<uint8_t> colourRow(size_t(width) * 4);
            for (int x = 0; x < width; ++x) std::memcpy(colourRow.data() + size_t(x) * 4, pixel.data(), 4);
            KivPrepareToBucketFillOperation::distancesOfRGBARow(colourRow.data(), distancesAt(first), width,
                                                                components);
            for (int64_t y = first + 1; y < end; ++y) std::memcpy(distancesAt(y), distancesAt(first), size_t(width));
            return;
        }
        for (int64_t y = first; y < end; ++y) {
            const uint8_t* row = tile.data8() + (y - integral(tileRect.origin.y)) * tile.bytesPerRow() +
                                 (integral(part.origin.x) - integral(tileRect.origin.x)) * 4;
            KivPrepareToBucketFillOperation::distancesOfRGBARow(row, distancesAt(y), width, components);
        }
    });
    return true;
}

// The filled rectangle of the whole-image mask written into the drawable's
// tiles in the colour, a worker to a tile, as the colouring and a write back of
// that rectangle would leave them. False, with nothing written, unless the
// tiles are 8-bit RGBA.
bool colorTilesFromMask(KivTiledBuffer& buffer, const KivStorage2& mask, CGRect filled, const Color& color) {
    const auto mip = buffer.mipmapBuffer();
    const CGRect clipped = mip ? CGRectIntersection(filled, mip->rectInDocumentSpace()) : filled;
    if (CGRectIsNull(clipped)) return true;
    const std::vector<StoragePtr> tiles = buffer.storagesInRect(clipped);
    if (!holdsPlainBytes(tiles)) return false;
    // On a software renderer the tiles keep their pixels in RAM, where the
    // commit's merge reads them: giving each a texture only for the merge to
    // read it back costs more than the fill.
    const bool inRAM = KivGPUContext::rendersOnTheCPU();
    std::vector<KivStorage2Lock> locks;
    locks.reserve(tiles.size());
    std::vector<CGRect> parts;
    for (const auto& tile : tiles) {
        const CGRect tileRect = tile->untrimmedRectInDocumentSpace();
        // A tile wholly replaced is not read first; one written in part is asked
        // whether it is still clear over that part alone.
        const bool replaced = CGRectContainsRect(clipped, tileRect) && tile->isFullyVisible();
        if (inRAM) (void)(replaced ? tile->keepInRAMForOverwrite() : tile->keepInRAM());
        auto& lock = locks.emplace_back(*tile, replaced ? KivStorage2Lock::Access::Write
                                                        : KivStorage2Lock::Access::ReadAndWrite);
        const CGRect part = CGRectIntersection(tileRect, clipped);
        if (!replaced && !CGRectIsNull(part)) lock.setWritten(CGRectOffset(part, -tileRect.origin.x, -tileRect.origin.y));
        parts.push_back(part);
    }
    const auto rgb = KivMonoToColorOperation::bytesOfColor(color);
    dispatchApply(tiles.size(), [&](std::size_t i) {
        const KivStorage2& tile = *tiles[i];
        const CGRect part = parts[i];
        if (CGRectIsNull(part) || !tile.data8()) return;
        const CGPoint origin = tile.untrimmedRectInDocumentSpace().origin;
        const int width = static_cast<int>(part.size.width);
        for (int64_t y = integral(part.origin.y); y < integral(CGRectGetMaxY(part)); ++y)
            KivMonoToColorOperation::colorRGBARow(
                mask.data8() + y * mask.bytesPerRow() + integral(part.origin.x),
                tile.data8() + (y - integral(origin.y)) * tile.bytesPerRow() + (integral(part.origin.x) - integral(origin.x)) * 4,
                width, rgb);
    });
    return true;
}

// A one-byte-per-pixel image in RAM, cleared unless whoever fills it writes
// every byte (clearing a document-sized map costs as much as the fill's flood).
std::shared_ptr<KivStorage2> maskStorage(CGSize size, const QString& name, bool overwritten) {
    auto storage = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::OneComponent8);
    storage->setName(name);
    if (overwritten)
        storage->allocRAMForOverwrite();
    else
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

    const auto layerTiles = owner->contentBuffer()->bufferInLevel(1);
    const QString preparedName = QStringLiteral("Prepared Fill Storage");
    // The current layer's distances come straight from its tiles where they
    // allow it, every byte of the map written.
    std::shared_ptr<KivStorage2> prepared;
    bool distancesMade = false;
    if (fillSample_ == SampleCurrentLayer) {
        seedColor_ = colorUnderSeed(*layerTiles, location);
        prepared = maskStorage(size, preparedName, true);
        distancesMade = distancesFromTiles(*layerTiles, seedColor_, *prepared);
        if (!distancesMade) prepared->cleanup();
    }
    if (!distancesMade) {
        prepared = maskStorage(size, preparedName, false);
        const auto sample = fillSample_ == SampleAllLayers ? shown->mergedRAMStorage(true)
                                                           : layerTiles->getRAMStorageWithRect(whole);
        if (!sample) {
            prepared->cleanup();
            return false;
        }
        if (!sample->data8()) sample->lockInRAMToRead();
        seedColor_ = sample->colorAtLocation(location).value_or(Color::clearColor());
        const auto prepare = KivPrepareToBucketFillOperation::createOperation();
        prepare->setParameter(seedColor_, KivParameterKey::seedColor);
        prepare->setInputStorage1(sample);
        prepare->setOutputStorage(prepared);
        prepare->process();
        sample->cleanup();
    }
    invalidateParameters();

    // The fill clears its mask before flooding it.
    auto mask = maskStorage(size, QStringLiteral("Fill Storage"), true);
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
    const Color colour = fillColor_.value_or(Color::whiteColor());
    const auto drawn = contentBuffer()->bufferInLevel(1);
    if (!colorTilesFromMask(*drawn, *mask, filled, colour)) {
        if (!CGRectEqualToRect(filled, whole)) mask->cropToRect(filled);
        const auto coloured = drawn->getRAMStorageWithRect(filled);
        const auto colouring = KivMonoToColorOperation::createOperation();
        colouring->setParameter(colour, KivParameterKey::inputColor);
        colouring->setInputStorage1(mask);
        colouring->setOutputStorage(coloured);
        colouring->process();
        drawn->applyRAMStorage(*coloured, filled);
        coloured->cleanup();
    }
    mask->cleanup();

    if (const auto node = contentNode()) node->dirtyRect(filled);
    if (const auto node = owner->contentNode()) node->dirtyRect(filled);
    auto& toBlit = *mergerContentStoragesToBlit_;
    for (const auto& tile : owner->contentBuffer()->bufferInLevel(1)->storagesInRect(filled))
        if (std::find(toBlit.begin(), toBlit.end(), tile) == toBlit.end()) toBlit.push_back(tile);
    blit();
    return true;
}
