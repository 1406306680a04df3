// The graph processor: assembling an operation's inputs from its children's
// tiles, in textures and in RAM.
#include "engine/graph/KivGraphProcessor.h"

#include "engine/graph/KivGraphProcessorSupport.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivLayerCompositor.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivAuxStorageUse.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <typeinfo>

namespace {

using namespace kivgraph;

}  // namespace

// --- Input assembly --------------------------------------------------------------------------------------------------

StoragePtr KivGraphProcessor::pullChildTile(const NodePtr& child, CGPoint location, int32_t level) {
    // The result comes with a count that the callers adopt, so each pulled tile has to be held in
    // a KivAuxStorageUse or its count is never given back.
    return child ? getCleanStorageWithNode(child, location, level) : nullptr;
}

namespace {

// The part of `inside` within `rect`, moved to `rect`'s origin and scaled by its size.
CGRect textureCoordsOf(CGRect rect, CGRect inside) {
    // For a rectangle from 0 to 200 and content from 50 to 150, x is 0.25 and the width 0.5.
    // Without any overlap the whole range is returned, which also avoids dividing by an empty
    // size.
    const CGRect part = CGRectIntersection(rect, inside);
    if (!hasArea(part) || !hasArea(rect)) return CGRectMake(0, 0, 1, 1);
    return CGRectMake((part.origin.x - rect.origin.x) / rect.size.width,
                      (part.origin.y - rect.origin.y) / rect.size.height, part.size.width / rect.size.width,
                      part.size.height / rect.size.height);
}

}  // namespace

// Lays the child's tiles into one texture covering the area, then has the edges filled. The holder
// supplies the tile grid, the format and the content's bounds, while the pixels come from the
// node's first child. A null result means there is nothing to read or the area exceeds the largest
// texture; processGPUDiffRectWithNode then clears its output.
StoragePtr KivGraphProcessor::getCleanVRAMStorageWithNode(const NodePtr& node, CGRect rect, CGRect procRect,
                                                          int32_t level, CGPoint, const NodePtr&,
                                                          const StoragePtr& dest, const NodePtr& nodeWithMipmapBuffer,
                                                          int64_t edge) {
    if (!node) return nullptr;
    const NodePtr holder = nodeWithMipmapBuffer ? nodeWithMipmapBuffer : node->thisOrChildNodeWithMipmapBuffer();
    if (!holder || !holder->mipmapBuffer()) return nullptr;
    const auto buffer = holder->mipmapBuffer();
    const int64_t format = buffer->format();
    const CGRect content = buffer->rectInDocumentSpace();
    // When both rectangles are the same, this is simply that rectangle, margins outside the
    // content included.
    const CGRect area = CGRectUnion(CGRectIntersection(rect, content), procRect);
    const CGRect areaPixels = pixels(area, level);
    const int maxSize = KivGPUContext::maxTextureSize();
    if (areaPixels.size.width > maxSize || areaPixels.size.height > maxSize) return nullptr;

    const std::vector<CGPoint> locations = buffer->storageLocationsInRect(area, level);
    KivAuxStorageUse made;  // a texture made here, handed to the caller with its count
    if (!locations.empty() && !dest) {
        // No texture is made when no tile lies in the area, so without `dest` the result is null
        // even where an edge mode could have filled it.
        made = KivAuxStorageUse(
            KivStorageManager::sharedInstance().getUnlockedSizeStorageWithFormat(format, areaPixels.size, true));
    }
    const StoragePtr input = dest ? dest : made.get();
    // Only a texture made here is described and cleared. It may hold earlier pixels, and missing
    // or empty tiles leave gaps. A `dest` keeps its own pixels wherever nothing is drawn.
    if (made) {
        input->setName(QStringLiteral("GPU operation input"));
        input->setLevel(level);
        input->setRectInDocumentSpace(area);
        input->setUntrimmedRectInPixels(areaPixels);
        input->setUntrimmedRectInDocumentSpace(area);
        clear(*input);
    }
    if (!input) return nullptr;
    // Marks the part of the input that holds content; this is also what the caller finds on
    // return.
    input->setTextureCoords(textureCoordsOf(area, content));

    const NodePtr child = node->firstChild();
    // For edge 3 no tile is laid here, and the input gets only what fillTextureEdges draws.
    if (edge != 3) {
        for (const CGPoint& location : locations) {
            const KivAuxStorageUse use = KivAuxStorageUse::adopt(pullChildTile(child, location, level));
            const StoragePtr& tile = use.get();
            if (tile && !tile->isEmpty()) {
                // Tiles are placed by their untrimmed rectangle, relative to the area: with the
                // area at 100, a tile at 256 is drawn at 156.
                const CGRect placed = pixels(tile->untrimmedRectInDocumentSpace(), level);
                copy(tile, input, offsetRect(placed, -areaPixels.origin.x, -areaPixels.origin.y), sizeRect(*input));
            }
        }
    }
    // The margins lie outside the content part, and clamp also reads the input as a source, so the
    // coordinates span the whole texture during the fill and are put back after.
    const CGRect savedCoords = input->textureCoords();
    input->setTextureCoords(CGRectMake(0, 0, 1, 1));
    fillTextureEdges(input, areaPixels, pixels(content, level), format, edge, child, buffer, level);
    input->setTextureCoords(savedCoords);
    // A texture made here leaves with its count, for the caller to adopt. A `dest` is returned
    // without one, so adopting it would give back a count that was not taken.
    return made ? made.release() : input;
}

// Assembles what the node's first parent would read: the parent is passed as the reading node, so
// the tiles come from the parent's first child, while this node supplies the buffer. A node
// without parents gives null. The location and the second parent argument are ignored by the
// overload called.
StoragePtr KivGraphProcessor::getCleanVRAMStorageWithNode(const NodePtr& node, CGRect rect, int32_t level,
                                                          const StoragePtr& dest, int64_t edge) {
    if (!node) return nullptr;
    const auto parents = node->parentNodes();
    const NodePtr parent = parents.empty() ? nullptr : parents.front();
    return getCleanVRAMStorageWithNode(parent, rect, rect, level, CGPointMake(-999999, -999999), parent, dest, node,
                                       edge);
}

// The RAM counterpart takes its edge mode from the node's operation and covers exactly `rect`; the
// processing rectangle is ignored. On null, processCPUWithNode clears its output.
StoragePtr KivGraphProcessor::getCleanRAMStorageWithNode(const NodePtr& node, CGRect rect, CGRect, int32_t level,
                                                         CGPoint, const NodePtr&) {
    if (!node || !node->operation()) return nullptr;
    const int64_t edge = node->operation()->edgeMode();
    const NodePtr holder = node->thisOrChildNodeWithMipmapBuffer();
    if (!holder) return nullptr;
    const auto buffer = holder->mipmapBuffer();
    const int64_t format = buffer->format();
    const int32_t bytesPerPixel = KivPixelTools::bytesPerPixel(format);
    const CGRect areaPixels = pixels(rect, level);
    const std::vector<CGPoint> locations = buffer->storageLocationsInRect(rect, level);
    if (locations.empty() || !hasArea(areaPixels)) return nullptr;

    // The count is held here, so the early return below gives it back, and the release at the end
    // passes it to the caller.
    KivAuxStorageUse inputUse(
        KivStorageManager::sharedInstance().getUnlockedSizeStorageWithFormat(format, areaPixels.size, false));
    const StoragePtr input = inputUse.get();
    input->setName(QStringLiteral("CPU operation input"));
    input->setLevel(level);
    input->setRectInDocumentSpace(rect);
    if (!input->isLocked()) input->lockInRAMToReadAndWrite();
    input->moveToRAM();
    if (!input->data8()) return nullptr;
    // Zeroed pixels are the ground for gaps between tiles and for edge modes that fillRAMEdges
    // leaves alone.
    std::memset(input->data8(), 0, input->sizeInBytes());
    input->setTextureCoords(textureCoordsOf(rect, buffer->rectInDocumentSpace()));

    const NodePtr child = node->firstChild();
    // Copies the tile's pixels shifted by whole periods into the input.
    const auto place = [&](const StoragePtr& tile, CGRect limit, double dx, double dy) {
        // `untrimmed` is where the tile's first pixel lands after the shift, and the copied area
        // is cut to the input and to the shifted limit. When wrapping, that limit is the tile's
        // trimmed part, so what lies beyond the content does not overwrite the neighbouring
        // repetition.
        const CGRect untrimmed = offsetRect(pixels(tile->untrimmedRectInDocumentSpace(), level), dx, dy);
        const CGRect area = CGRectIntersection(CGRectIntersection(untrimmed, areaPixels), offsetRect(limit, dx, dy));
        copyRows(*tile, untrimmed.origin, *input, areaPixels.origin, CGRectIntegral(area), bytesPerPixel);
    };
    // The tile's count and its read lock last only while `useTile` runs, so the callback must not
    // keep the tile's pixels. A tile already locked is not locked again, and missing or empty ones
    // are skipped.
    const auto withTile = [&](const CGPoint& location, const std::function<void(const StoragePtr&)>& useTile) {
        const KivAuxStorageUse use = KivAuxStorageUse::adopt(pullChildTile(child, location, level));
        const StoragePtr& tile = use.get();
        if (tile && !tile->isEmpty()) {
            const auto lock = KivStorage2Lock::unlessLocked(*tile, KivStorage2Lock::Access::Read);
            useTile(tile);
        }
    };
    const CGRect contentPixels = pixels(buffer->rectInDocumentSpace(), level);
    if (edge == KivEdgeModeWrap) {
        // The content repeats with its own size as the period, as on the GPU.
        const double px = std::trunc(contentPixels.size.width);
        const double py = std::trunc(contentPixels.size.height);
        // A period of 0 would make the divisions below infinite and the loops endless.
        if (px > 0 && py > 0) {
            // Repetitions can bring in a tile from anywhere in the content, so `locations` is not
            // enough here.
            for (const CGPoint& location : buffer->storageLocationsInRect(CGRectInfinite, level)) {
                withTile(location, [&](const StoragePtr& tile) {
                    const CGRect trimmed = pixels(tile->rectInDocumentSpace(), level);
                    // Finds the shifts that may bring the tile into the area, with some slack. For
                    // an area from -6 to 10, a tile from 0 to 4 and period 8, kx runs from -2 to
                    // 2; only -1, 0 and 1 overlap, and `place` cuts the others to nothing.
                    const double kx0 = std::floor((CGRectGetMinX(areaPixels) - CGRectGetMaxX(trimmed)) / px);
                    const double kx1 = std::ceil((CGRectGetMaxX(areaPixels) - CGRectGetMinX(trimmed)) / px);
                    const double ky0 = std::floor((CGRectGetMinY(areaPixels) - CGRectGetMaxY(trimmed)) / py);
                    const double ky1 = std::ceil((CGRectGetMaxY(areaPixels) - CGRectGetMinY(trimmed)) / py);
                    for (double ky = ky0; ky <= ky1; ++ky) {
                        for (double kx = kx0; kx <= kx1; ++kx) place(tile, trimmed, kx * px, ky * py);
                    }
                });
            }
        }
    } else {
        for (const CGPoint& location : locations) {
            withTile(location, [&](const StoragePtr& tile) { place(tile, CGRectInfinite, 0, 0); });
        }
        // Comes after the tiles, because clamp copies the content's outermost pixels outwards.
        fillRAMEdges(*input, areaPixels, contentPixels, edge);
    }
    return inputUse.release();
}

