#include "bench/BenchReference.h"

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivAutoContrastAdjustment.h"
#include "engine/adjustments/KivCurvesAdjustment.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivCurveMultiPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kQuickAdjustmentWidth = 4000;
constexpr int kQuickAdjustmentHeight = 3000;
constexpr int kQuickAdjustmentTile = 512;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

using Values = std::vector<std::pair<QString, float>>;

// A 4000 × 3000 layer of varied pixels with an adjustment open on it as a
// quick adjustment, with these values.
struct QuickAdjustmentOnALayer {
    QuickAdjustmentOnALayer(const QString& className, const Values& values)
        : bytes(std::size_t(kQuickAdjustmentWidth) * kQuickAdjustmentHeight * 4) {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivStorageManager::sharedInstance().setCpuCores(
            KivStorageManager::cpuCoresForProcessorCount(QThread::idealThreadCount()));
        KivProcessingManager::resetSharedInstance();
        KivGPUContext::sharedContext()->useAsCurrentContext();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
        image = KivImage3::initWithSize(CGSizeMake(kQuickAdjustmentWidth, kQuickAdjustmentHeight));
        image->undoManager()->setGroupsByEvent(false);
        image->undoManager()->setLevelsOfUndo(1);
        const auto layer = KivLayer3::initWithImage(image);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 4099);
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(
            bytes.data(), 5, CGSizeMake(kQuickAdjustmentWidth, kQuickAdjustmentHeight), kQuickAdjustmentWidth * 4, 4,
            CGPointZero);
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

// Curves: each channel through its curve, then through the master curve.
void BM_CurvesBake(benchmark::State& state) {
    QuickAdjustmentOnALayer shown(QStringLiteral("KivCurvesAdjustment"), {});
    if (const auto curves = std::dynamic_pointer_cast<KivCurvesAdjustment>(shown.adjustment)) {
        curves->curveMulti()->curves()[0]->addPointAtLocation(CGPointMake(0.5, 0.7));
        curves->curveMulti()->curves()[1]->addPointAtLocation(CGPointMake(0.3, 0.2));
    }
    bakeAgainstACopy(state, shown);
}
BENCHMARK(BM_CurvesBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Splits [0, count) over `workers` threads and waits for them.
template <class Body>
void overThreads(int workers, std::size_t count, Body&& body) {
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            body(count * std::size_t(w) / std::size_t(workers), count * std::size_t(w + 1) / std::size_t(workers),
                 std::size_t(w));
        });
    for (auto& thread : threads) thread.join();
}

// Auto Contrast baked (one copy of the layer, its statistics, then the
// stretch) against a plain min/max pass and a table lookup over the same bytes
// on as many threads as the bake's workers.
void BM_AutoContrastBake(benchmark::State& state) {
    QuickAdjustmentOnALayer shown(QString(), {});
    const auto layer = std::dynamic_pointer_cast<KivLayer3>(shown.image->layerTypeActiveLayer());
    if (!layer) {
        state.SkipWithError("no layer");
        return;
    }
    const auto adjustment = KivAdjustment2::makeQuick<KivAutoContrastAdjustment>(shown.image, layer);
    if (!adjustment->applyQuickAdjustment()) state.SkipWithError("the bake failed");
    const int workers = std::max(1, int(KivStorageManager::sharedInstance().cpuCores()));
    const std::vector<uint8_t>& bytes = shown.bytes;
    std::vector<uint8_t> out(bytes.size());
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(adjustment->applyQuickAdjustment()); },
        [&] {
            const std::size_t pixels = bytes.size() / 4;
            std::vector<std::array<uint8_t, 2>> ranges(std::size_t(workers), {255, 0});
            overThreads(workers, pixels, [&](std::size_t from, std::size_t to, std::size_t w) {
                uint8_t lo = 255, hi = 0;
                for (std::size_t i = from * 4; i < to * 4; i += 4)
                    for (std::size_t c = 0; c < 3; ++c) lo = std::min(lo, bytes[i + c]), hi = std::max(hi, bytes[i + c]);
                ranges[w] = {lo, hi};
            });
            uint8_t lo = 255, hi = 0;
            for (const auto& r : ranges) lo = std::min(lo, r[0]), hi = std::max(hi, r[1]);
            std::array<uint8_t, 256> table{};
            for (int v = 0; v < 256; ++v)
                table[std::size_t(v)] = hi > lo ? uint8_t(std::clamp((v - lo) * 255 / (hi - lo), 0, 255)) : uint8_t(v);
            overThreads(workers, pixels, [&](std::size_t from, std::size_t to, std::size_t) {
                for (std::size_t i = from * 4; i < to * 4; i += 4) {
                    for (std::size_t c = 0; c < 3; ++c) out[i + c] = table[bytes[i + c]];
                    out[i + 3] = bytes[i + 3];
                }
            });
            benchmark::DoNotOptimize(out.data());
        });
    adjustment->cleanup();
}
BENCHMARK(BM_AutoContrastBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
        for (int y = 0; y < (kViewHeight + kQuickAdjustmentTile - 1) / kQuickAdjustmentTile; ++y)
            for (int x = 0; x < (kViewWidth + kQuickAdjustmentTile - 1) / kQuickAdjustmentTile; ++x) {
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
