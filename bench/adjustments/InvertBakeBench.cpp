#include "bench/BenchReference.h"

#include "engine/adjustments/KivInvertAdjustment.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kInvertBakeWidth = 4000;
constexpr int kInvertBakeHeight = 3000;

// Invert baked into a 4000 × 3000 layer (every tile copied and inverted on the
// worker pool into a buffer swapped in, the old one kept for undo) against a
// memcpy of the same bytes.
void BM_InvertBake(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivStorageManager::sharedInstance().setCpuCores(
        KivStorageManager::cpuCoresForProcessorCount(QThread::idealThreadCount()));
    KivGPUContext::sharedContext()->useAsCurrentContext();
    {
        const auto image = KivImage3::initWithSize(CGSizeMake(kInvertBakeWidth, kInvertBakeHeight));
        image->undoManager()->setGroupsByEvent(false);
        image->undoManager()->setLevelsOfUndo(1);
        const auto layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> bytes(std::size_t(kInvertBakeWidth) * kInvertBakeHeight * 4);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 4099);
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(
            bytes.data(), 5, CGSizeMake(kInvertBakeWidth, kInvertBakeHeight), kInvertBakeWidth * 4, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, 0);
        image->activateMerger(layer);
        const auto invert = KivAdjustment2::makeQuick<KivInvertAdjustment>(image, layer);
        std::vector<uint8_t> copy(bytes.size());
        // Loaded pixels sit in textures until first read; the bake is measured on a layer in RAM, as after one bake.
        if (!invert->applyQuickAdjustment()) state.SkipWithError("the bake failed");
        measureAgainstReference(
            state, [&] { benchmark::DoNotOptimize(invert->applyQuickAdjustment()); },
            [&] {
                std::memcpy(copy.data(), bytes.data(), bytes.size());
                benchmark::DoNotOptimize(copy.data());
            });
        invert->cleanup();
        image->cleanup();
    }
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_InvertBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
