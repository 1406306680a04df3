// The graph processor: the loops over a node's dirty tiles, at once and one
// tile a turn of the main queue.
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

// --- Loops over dirty tiles -----------------------------------------------------------------------------------------

namespace {

std::vector<StoragePtr> tilesOf(const NodePtr& node, int32_t level, bool visibleOnly) {
    if (!node || !node->mipmapBuffer()) return {};
    const auto buffer = node->mipmapBuffer()->bufferInLevel(level);
    if (!buffer) return {};
    return visibleOnly ? buffer->dirtyVisibleStorages() : buffer->dirtyStorages();
}

// The pixels of the tiles that changed, as far as their dirt tells.
double dirtyPixelsOf(const std::vector<StoragePtr>& tiles, int32_t level) {
    double sum = 0;
    for (const StoragePtr& tile : tiles) {
        const CGRect dirty = tile->dirtyRectInDocumentSpace();
        const CGRect untrimmed = tile->untrimmedRectInDocumentSpace();
        const CGRect area = CGRectIsNull(dirty) || CGRectIsInfinite(dirty) ? untrimmed
                                                                            : CGRectIntersection(dirty, untrimmed);
        if (!hasArea(area)) continue;
        const CGSize size = pixels(area, level).size;
        sum += size.width * size.height;
    }
    return sum;
}

}  // namespace

void KivGraphProcessor::processDirtyTilesInNode(const NodePtr& node, int32_t level) {
    makeTiles(node, level, tilesOf(node, level, false));
}

void KivGraphProcessor::processDirtyVisibleTilesInNode(const NodePtr& node, int32_t level) {
    makeTiles(node, level, tilesOf(node, level, true));
}

void KivGraphProcessor::makeTiles(const NodePtr& node, int32_t level, const std::vector<StoragePtr>& tiles) {
    // The merges laid straight into the tiles wait and run together once all
    // are made: one pass over the worker pool rather than a wake and a wait a
    // tile. A single tile, or changes too small to pay for waking a helper (a
    // small brush's sample), are made as they are.
    std::optional<KivMergeBatch> batch;
    if (tiles.size() > 1 && dirtyPixelsOf(tiles, level) >= 2 * KivBandRunner::kPixelsPerHelper)
        batch.emplace(*this, *node);
    std::vector<KivStorage2*> madeClean;
    for (const StoragePtr& tile : tiles) {
        ++dirtyTilesMade_;
        auxUnlockOperationStorage(getCleanStorageWithNode(node, tile->location(), level));
        if (batch && !tile->dirty()) madeClean.push_back(tile.get());
    }
    if (!batch || batch->isEmpty()) return;
    batch.reset();
    // A merge's output is marked written when the merge lets it go, which a
    // waiting merge does only now: the tiles made are clean again, as they were
    // once made.
    for (KivStorage2* tile : madeClean)
        if (tile->dirty()) tile->setDirty(false);
}

void KivGraphProcessor::processDirtyVisibleTilesInNode(const NodePtr& node, int32_t level, CompletionHandler handler) {
    onCompletion_ = std::move(handler);
    processedIndex_ = 0;
    storagesToProcess_ = tilesOf(node, level, true);
    cancel_ = false;
    startProcessingWithNode(node, level);
}

void KivGraphProcessor::startProcessingWithNode(const NodePtr& node, int32_t level) {
    processNextStorageWithNode(node, level);
}

void KivGraphProcessor::processNextStorageWithNode(const NodePtr& node, int32_t level) {
    bool cancelled = false;
    if (processedIndex_ < static_cast<int32_t>(storagesToProcess_.size())) {
        if (!cancel_) {
            processing_ = true;
            const StoragePtr tile = storagesToProcess_[static_cast<size_t>(processedIndex_++)];
            ++dirtyTilesMade_;
            getCleanStorageWithNode(node, tile->location(), level, [this, node, level](const StoragePtr& produced) {
                auxUnlockOperationStorage(produced);
                processNextStorageWithNode(node, level);
            });
            return;
        }
        cancelled = true;
        // The pass is over: what it left dirty waits for the next one, and tiles made
        // from now on come from the current state.
        cancel_ = false;
    }
    processing_ = false;
    storagesToProcess_.clear();
    const CompletionHandler completion = onCompletion_;
    if (completion) completion(cancelled);
}

void KivGraphProcessor::getCleanStorageWithNode(const NodePtr& node, CGPoint location, int32_t level,
                                                StorageHandler handler) {
    // One turn produces the tile on the main thread, the next delivers it: touches and
    // frames are served between tiles, and nothing waits across threads.
    const std::weak_ptr<KivGraphProcessor*> alive = self_;
    dispatchAsyncMain([alive, node, location, level, handler = std::move(handler)]() mutable {
        const auto self = alive.lock();
        if (!self || !*self) return;
        KivGraphProcessor& processor = **self;
        StoragePtr produced;
        if (node) {
            node->fixGraphMipmapForLevel(level, false);
            const RequestScope request(processor);
            produced = processor.cleanStorageWithNode(node, location, level, node);
        }
        // The count travels with the task: a delivery that never runs gives it back.
        auto held = std::make_shared<KivAuxStorageUse>(KivAuxStorageUse::adopt(std::move(produced)));
        dispatchAsyncMain([alive, held, handler = std::move(handler)] {
            const auto still = alive.lock();
            if (still && *still && handler) handler(held->release());
        });
    });
}
