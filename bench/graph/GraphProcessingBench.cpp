#include "bench/BenchReference.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivGraphImage.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivLoadBufferOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/GLES.h"
#include "platform/MainQueue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using NodePtr = std::shared_ptr<KivNode3>;

// A fresh storage manager, GPU context and processing manager, with this thread
// as the main thread.
struct FreshEngine {
    FreshEngine() {
        MainQueue::shared().setMainThread();
        MainQueue::shared().reset();
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivGPUContext::resetSharedContext();
        KivGPUContext::useContext();
        KivProcessingManager::resetSharedInstance();
    }
    ~FreshEngine() {
        MainQueue::shared().drain();
        KivGraphActiveImage::reset();
        for (const auto& node : nodes) node->cleanup();
        KivProcessingManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
        KivGPUContext::resetSharedContext();
    }
    NodePtr node(std::shared_ptr<KivOperation2> operation, CGRect bufferRect, int levels) {
        auto node = KivNode3::createNode();
        node->setOperation(std::move(operation));
        if (levels > 0) {
            auto buffer = KivMipmapBuffer::createMipmapBuffer();
            buffer->setRectInDocumentSpace(bufferRect);
            buffer->prepareMipmapsFromLevel(1, levels);
            for (int level = 1; level <= levels; ++level) buffer->bufferInLevel(level)->updateTileDataIfNecessary();
            node->setMipmapBuffer(buffer);
        }
        nodes.push_back(node);
        return node;
    }
    QTemporaryDir directory;
    std::vector<NodePtr> nodes;
};

class BenchImage : public KivGraphImage {
public:
    void updateGraphIfNecessary() override {}
    NodePtr displayNode() const override { return display; }
    int32_t mipmapLevel() const override { return 1; }
    NodePtr display;
};

// A painted layer of the whole document: every tile a half-transparent colour of its own.
NodePtr paintedLayer(FreshEngine& engine, CGRect document, int index) {
    auto layer = engine.node(KivLoadBufferOperation::createOperation(), document, 1);
    for (const auto& tile : layer->tiledBufferInLevel(1)->allStorages()) {
        tile->lockInRAMToWrite();
        std::memset(tile->data8(), 20 + 9 * index, tile->sizeInBytes());
        tile->unlock();
        tile->setDirty(false);
    }
    return layer;
}

// A layer of the whole document in half-transparent stripes that vary by row and
// layer (-1: opaque white), its tiles on the GPU and kept from swapping.
NodePtr stripedLayer(FreshEngine& engine, CGRect document, int index) {
    auto layer = engine.node(KivLoadBufferOperation::createOperation(), document, 1);
    for (const auto& tile : layer->tiledBufferInLevel(1)->allStorages()) {
        tile->lockInRAMToWrite();
        for (int y = 0; y < tile->height(); ++y) {
            uint8_t* row = tile->data8() + std::ptrdiff_t(y) * tile->bytesPerRow();
            const auto shade = uint8_t(y * 7 + index * 25);
            for (int x = 0; x < tile->width(); ++x) {
                uint8_t* p = row + x * 4;
                if (index < 0) {
                    std::memset(p, 255, 4);
                    continue;
                }
                p[0] = shade;
                p[1] = uint8_t(255 - shade);
                p[2] = uint8_t(index * 20);
                p[3] = uint8_t(128 + (shade & 63));
            }
        }
        tile->unlock();
        tile->moveToVRAM();
        tile->preventFromSwapping();
        tile->setDirty(false);
    }
    return layer;
}

// Re-compositing what one dab on the middle layer of a 20-layer stack dirtied, as
// a stroke does after each dab: the dirty tiles in view of a 2048 × 2048 document
// (the dab crosses a tile corner, so four of its sixteen tiles) through twenty
// Normal merges.
void BM_RecompositeDirtyVisibleOf20LayersAfterOneDab(benchmark::State& state) {
    FreshEngine engine;
    const CGRect document = CGRectMake(0, 0, 2048, 2048);
    std::vector<NodePtr> layers;
    NodePtr below = paintedLayer(engine, document, 0);
    layers.push_back(below);
    for (int i = 1; i < 20; ++i) {
        auto merge = KivFullBlendNormalOperation::createOperation();
        merge->setParameter(1, KivParameterKey::merge);
        const bool top = i == 19;
        auto node = engine.node(merge, document, top ? 4 : 0);
        auto layer = paintedLayer(engine, document, i);
        below->connectToParentNode(node);
        layer->connectToParentNode(node);
        layers.push_back(layer);
        below = node;
    }
    auto image = std::make_shared<BenchImage>();
    image->display = below;
    KivGraphActiveImage::setSource([image] { return image; });
    below->mipmapBuffer()->updateTilesVisibility(document);
    auto& manager = KivProcessingManager::sharedInstance();
    manager.syncProcessDirtyVisible();

    // The reference: a memcpy of 64 MiB, the bytes of one 4096 × 4096 RGBA layer.
    std::vector<unsigned char> from(64 << 20, 1), to(64 << 20);
    measureAgainstReference(
        state,
        [&] {
            layers[10]->dirtyRect(CGRectMake(1000, 1000, 48, 48));
            manager.syncProcessDirtyVisible();
        },
        [&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * 4);
}
BENCHMARK(BM_RecompositeDirtyVisibleOf20LayersAfterOneDab)->Unit(benchmark::kMillisecond)->UseManualTime();

// Compositing ten 4096 × 4096 layers in Normal mode through the graph, as the
// canvas does after the whole document changed: every tile of the display made
// from a white background and ten layers of half-transparent stripes, their tiles
// read back band by band while the worker pool lays the bands already read. The
// reference is one thread copying the ten layers' bytes once.
void BM_CompositeTenLayers4096NormalThroughTheGraph(benchmark::State& state) {
    FreshEngine engine;
    const CGRect document = CGRectMake(0, 0, 4096, 4096);
    constexpr int kLayers = 10;
    NodePtr below = stripedLayer(engine, document, -1);
    for (int i = 0; i < kLayers; ++i) {
        auto merge = KivFullBlendNormalOperation::createOperation();
        merge->setParameter(1, KivParameterKey::merge);
        merge->setParameter(0.8, KivParameterKey::inputAlpha);
        auto node = engine.node(merge, document, i + 1 == kLayers ? 1 : 0);
        below->connectToParentNode(node);
        stripedLayer(engine, document, i)->connectToParentNode(node);
        below = node;
    }
    const NodePtr display = below;
    KivGraphProcessor& processor = KivProcessingManager::sharedInstance().graphProcessor();
    std::vector<unsigned char> from(std::size_t(4096) * 4096 * 4, 1), to(from.size());
    // The display's tiles get their textures on the first pass; every pass after it
    // is measured.
    processor.processDirtyTilesInNode(display, 1);
    glFinish();
    display->mipmapBuffer()->dirtyTilesInRect(CGRectInfinite);
    measureAgainstReference(
        state,
        [&] {
            processor.processDirtyTilesInNode(display, 1);
            glFinish();
        },
        [&] {
            for (int layer = 0; layer < kLayers; ++layer) std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        },
        [&] { display->mipmapBuffer()->dirtyTilesInRect(CGRectInfinite); });
    state.SetItemsProcessed(int64_t(state.iterations()) * 64 * kLayers);
}
BENCHMARK(BM_CompositeTenLayers4096NormalThroughTheGraph)->Unit(benchmark::kMillisecond)->UseManualTime();

// A node whose tiles cost almost nothing to make, so that the loop's own cost per tile shows.
class ClearTileOperation : public KivOperationClass<ClearTileOperation> {
public:
    int processingMode() const override { return KivProcessingModeClear; }
};

// 64 dirty tiles in view, made at once or one per main-queue turn.
void runLoop(benchmark::State& state, bool asynchronous) {
    FreshEngine engine;
    const CGRect document = CGRectMake(0, 0, 4096, 4096);
    auto display = engine.node(ClearTileOperation::createOperation(), document, 1);
    display->mipmapBuffer()->updateTilesVisibility(document);
    KivGraphProcessor& processor = KivProcessingManager::sharedInstance().graphProcessor();
    for (auto _ : state) {
        display->mipmapBuffer()->dirtyTilesInRect(CGRectInfinite);
        if (asynchronous) {
            processor.processDirtyVisibleTilesInNode(display, 1, [](bool) {});
            MainQueue::shared().drain();
        } else {
            processor.processDirtyVisibleTilesInNode(display, 1);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

void BM_BatchLoopPer64Tiles(benchmark::State& state) { runLoop(state, false); }
void BM_AsynchronousLoopPer64Tiles(benchmark::State& state) { runLoop(state, true); }
BENCHMARK(BM_BatchLoopPer64Tiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsynchronousLoopPer64Tiles)->Unit(benchmark::kMicrosecond);

}  // namespace
