#include "bench/BenchReference.h"

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivLevelsAdjustment.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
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

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kTile = 512;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

using Values = std::vector<std::pair<QString, float>>;

// A 4000 × 3000 layer of varied pixels with an adjustment open on it as a
// quick adjustment, with these values.
struct QuickAdjustmentOnALayer {
    QuickAdjustmentOnALayer(const QString& className, const Values& values)
        : bytes(std::size_t(kWidth) * kHeight * 4) {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivStorageManager::sharedInstance().setCpuCores(
            KivStorageManager::cpuCoresForProcessorCount(QThread::idealThreadCount()));
        KivProcessingManager::resetSharedInstance();
        KivGPUContext::sharedContext()->useAsCurrentContext();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivLevelsAdjustment::registerAdjustment();
        KivAdjustmentEdit::shared().reset();
        image = KivImage3::initWithSize(CGSizeMake(kWidth, kHeight));
        image->undoManager()->setGroupsByEvent(false);
        image->undoManager()->setLevelsOfUndo(1);
        const auto layer = KivLayer3::initWithImage(image);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 4099);
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), 5, CGSizeMake(kWidth, kHeight),
                                                                kWidth * 4, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, 0);
        image->activateMerger(layer);
        if (KivAdjustmentEdit::shared().startQuickAdjustment(image, className))
            adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
        if (adjustment) {
            for (const auto& [key, value] : values) adjustment->properties()->setFloat(value, key);
            adjustment->updateOperationsParameters();
        }
    }
    ~QuickAdjustmentOnALayer() {
        KivAdjustmentEdit::shared().reset();
        image->cleanup();
        KivProcessingManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
    }

    QTemporaryDir directory;
    std::vector<uint8_t> bytes;
    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivAdjustment2> adjustment;
};

// Levels with gamma 2 and a narrowed red range.
QuickAdjustmentOnALayer levelsOnALayer() {
    return {QStringLiteral("KivLevelsAdjustment"), {{QStringLiteral("gamma"), 2.0f}, {QStringLiteral("maxRLevel"), 200.0f}}};
}

// The adjustment baked into the whole layer (every tile copied and adjusted on
// the worker pool, swapped in, the old buffer kept for undo) against a memcpy
// of the same bytes.
void bakeAgainstACopy(benchmark::State& state, QuickAdjustmentOnALayer& shown) {
    if (!shown.adjustment) {
        state.SkipWithError("the adjustment did not start");
        return;
    }
    std::vector<uint8_t> copy(shown.bytes.size());
    // Loaded pixels sit in textures until first read; measured on a layer in RAM, as after one bake.
    if (!shown.adjustment->applyQuickAdjustment()) state.SkipWithError("the bake failed");
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(shown.adjustment->applyQuickAdjustment()); },
        [&] {
            std::memcpy(copy.data(), shown.bytes.data(), shown.bytes.size());
            benchmark::DoNotOptimize(copy.data());
        });
}

void BM_LevelsBake(benchmark::State& state) {
    auto shown = levelsOnALayer();
    bakeAgainstACopy(state, shown);
}
BENCHMARK(BM_LevelsBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Hue/Saturation: every pixel through HSL and back.
void BM_HueSaturationBake(benchmark::State& state) {
    QuickAdjustmentOnALayer shown(QStringLiteral("KivHueSaturationAdjustment"),
                                  {{QStringLiteral("hue"), 40.0f}, {QStringLiteral("saturation"), 30.0f},
                                   {QStringLiteral("lightness"), -10.0f}});
    bakeAgainstACopy(state, shown);
}
BENCHMARK(BM_HueSaturationBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Black and White by luminosity with three hue-family weights.
void BM_BlackAndWhiteBake(benchmark::State& state) {
    QuickAdjustmentOnALayer shown(QStringLiteral("KivBlackAndWhiteAdjustment"),
                                  {{QStringLiteral("red"), 40.0f}, {QStringLiteral("cyan"), -30.0f},
                                   {QStringLiteral("yellow"), 20.0f}});
    bakeAgainstACopy(state, shown);
}
BENCHMARK(BM_BlackAndWhiteBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One preview re-run after a value changed: the layer's tiles under a visible
// 1920 × 1080 area through the Levels operation again, against a memcpy of
// that area's bytes.
void BM_LevelsPreviewOfAVisibleArea(benchmark::State& state) {
    auto shown = levelsOnALayer();
    const auto layer = shown.adjustment ? shown.adjustment->merger() : nullptr;
    if (!layer) {
        state.SkipWithError("Levels did not start");
        return;
    }
    auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
    int tiles = 0;
    const auto preview = [&] {
        tiles = 0;
        shown.adjustment->refresh();
        shown.image->updateGraphIfNecessary();
        const auto node = layer->realContentNode();
        // The adjustment's node and what reads it are dirty after a value change.
        if (node) node->dirtyAll();
        if (const auto adjusted = shown.adjustment->adjustmentNode()) adjusted->dirtyAll();
        for (int y = 0; y < (kViewHeight + kTile - 1) / kTile; ++y)
            for (int x = 0; x < (kViewWidth + kTile - 1) / kTile; ++x) {
                const auto storage = processor.getCleanStorageWithNode(node, CGPointMake(x, y), 1);
                if (!storage) continue;
                ++tiles;
                benchmark::DoNotOptimize(storage.get());
                KivGraphProcessor::auxUnlockOperationStorage(storage);
            }
    };
    preview();
    std::vector<uint8_t> copy(std::size_t(kViewWidth) * kViewHeight * 4);
    measureAgainstReference(state, preview, [&] {
        std::memcpy(copy.data(), shown.bytes.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    });
    // The tiles of the visible area each run gave back: 12 when all were processed.
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_LevelsPreviewOfAVisibleArea)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
