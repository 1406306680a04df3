#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolDrawable.h"

#include "tests/engine/brush/TestStrokeDrawable.h"
#include "tests/engine/tools/RecordingPlayback.h"

#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStamp.h"
#include "engine/brush/KivStrokeRecording.h"
#include "engine/brush/KivStrokeReplay.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"

#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include "bench/BenchReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const KivStrokeRecording& recording() {
    static const KivStrokeRecording r = [] {
        const auto read = KivStrokeRecording::recordingWithContentsOfFile(
            QStringLiteral(MORVESSAN_SOURCE_DIR "/bench/data/spiral30s.stroke"));
        return read ? *read : KivStrokeRecording();
    }();
    return r;
}

class BenchTool : public KivFreehandTool {
public:
    static std::shared_ptr<BenchTool> make() {
        auto tool = KivPresetItem::make<BenchTool>();
        tool->attachNecessaryObjects();
        tool->setRandomizer(KivRandom::initWithSeed(1));
        tool->setRandomizer2(KivRandom::initWithSeed(2));
        return tool;
    }
    qint64 type() const override { return 2; }
    int drawableMode() const override { return 5; }
    int requiredLayerMode() const override { return 0; }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }

protected:
    friend class KivPresetItem;
    BenchTool() = default;
};

// Takes the dab arrays and commits, and keeps only their count.
class CountingDrawable : public KivToolDrawable {
public:
    void drawStrokeArray(const KivPaintPath::Dabs& dabs, bool, bool, bool) override { count += dabs.size(); }
    void blitWithReason(const QString&) override { ++commits; }
    void clearStroke() override {}
    std::size_t count = 0;
    int commits = 0;
};

// A 4096 × 4096 document shown at zoom 1, its points the recording's pixels.
class BenchDocument : public KivToolDocument {
public:
    CGSize canvasViewSize() const override { return CGSizeMake(4096, 4096); }
    std::shared_ptr<KivToolDrawable> activeDrawable() const override { return drawable; }
    std::shared_ptr<CountingDrawable> drawable = std::make_shared<CountingDrawable>();
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// The 30-second recording played as pen samples at their own times through the
// touch pipeline and the freehand tool (timing filters, coalesced samples, the
// smoothing string and low-pass, dab placement with dynamics, the measured end
// of each stroke) into dab arrays and one commit per stroke, with a round brush
// of the radius. Reference: the brush engine placing the dabs of the same
// recording straight from its events, without the tool.
void BM_FreehandPipelineFromRecording(benchmark::State& state) {
    KivGPUContext::useContext();
    const float diameter = float(2 * state.range(0));
    MainScreen::setMaximumFramesPerSecondOverride(120.0);
    const auto document = std::make_shared<BenchDocument>();
    KivToolDocument::setSource([document] { return document; });
    std::vector<double> sampleMs;
    int64_t samples = 0;
    std::size_t dabs = 0, referenceDabs = 0;
    measureAgainstReference(
        state,
        [&] {
            KivProcessingManager::resetSharedInstance();
            MediaClock::setManual(0.0);
            document->drawable->count = 0;
            const auto tool = BenchTool::make();
            const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
            brush->properties()->setFloat(4000, QStringLiteral("maxSize"));
            brush->stamp()->properties()->setFloat(diameter, brush->stamp()->sizePropertyName());
            brush->stamp()->storageWithScale(CGPointMake(0.1, 0.1));
            QObject view;
            auto last = std::chrono::steady_clock::now();
            tooltests::playRecording(
                *tool, recording(), &view, 0.0,
                [&] {
                    const auto now = std::chrono::steady_clock::now();
                    sampleMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
                    ++samples;
                    last = std::chrono::steady_clock::now();
                },
                [&] { last = std::chrono::steady_clock::now(); });
            dabs = document->drawable->count;
            brush->stamp()->cleanup();
        },
        [&] {
            const auto brush = KivBrushPresetItem::initWithCircleStamp();
            brush->properties()->setFloat(4000, QStringLiteral("maxSize"));
            brush->stamp()->properties()->setFloat(diameter, brush->stamp()->sizePropertyName());
            brush->stamp()->storageWithScale(CGPointMake(0.1, 0.1));
            KivPaintStroke::resetCache();
            KivStrokeReplay replay(brush, 1, 2);
            referenceDabs = 0;
            replay.replay(recording(), [&](KivStrokeReplay::Dabs& made) { referenceDabs += made.size(); });
            brush->stamp()->cleanup();
        });
    state.SetItemsProcessed(samples);
    state.counters["dabs"] = double(dabs);
    state.counters["reference_dabs"] = double(referenceDabs);
    state.counters["sample_median_ms"] = percentile(sampleMs, 0.5);
    state.counters["sample_p95_ms"] = percentile(sampleMs, 0.95);
    state.counters["sample_p99_ms"] = percentile(sampleMs, 0.99);
    state.counters["budget_120Hz_ms"] = 1000.0 / 120.0;
    KivToolDocument::reset();
    KivProcessingManager::resetSharedInstance();
    MainTimer::reset();
    MediaClock::reset();
    MainScreen::setMaximumFramesPerSecondOverride(std::nullopt);
}
BENCHMARK(BM_FreehandPipelineFromRecording)
    ->Arg(2)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same recording painted through the pipeline into a 4096 × 4096 document:
// one raster layer whose drawable draws every dab on the GPU within the sample
// and commits each stroke. Reference: the brush engine's dabs of the recording
// drawn straight into the same kind of drawable, without the tool.
struct PaintedDocument {
    PaintedDocument() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivGPUContext::useContext();
        KivProcessingManager::resetSharedInstance();
        image = KivImage3::initWithSize(CGSizeMake(4096, 4096));
        image->undoManager()->setGroupsByEvent(false);
        layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        layer->select();
        image->updateActiveLayer();
        layer->addDrawableWithMode(5, KivDrawable3::drawableClass<TestStrokeDrawable>());
        const auto document = KivImageDocument::initWithImage(image);
        KivActiveDocument::setSource([document] { return document; });
    }
    ~PaintedDocument() {
        KivActiveDocument::reset();
        image->cleanup();
        MainQueue::shared().drain();
        KivProcessingManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
    }
    QTemporaryDir directory;
    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivLayer3> layer;
};

void BM_FreehandPipelineIntoDocument(benchmark::State& state) {
    const float diameter = float(2 * state.range(0));
    MainScreen::setMaximumFramesPerSecondOverride(120.0);
    std::vector<double> sampleMs;
    int64_t samples = 0;
    measureAgainstReference(
        state,
        [&] {
            PaintedDocument document;
            MediaClock::setManual(0.0);
            const auto tool = BenchTool::make();
            const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
            brush->properties()->setFloat(4000, QStringLiteral("maxSize"));
            brush->stamp()->properties()->setFloat(diameter, brush->stamp()->sizePropertyName());
            tool->prepare();
            QObject view;
            auto last = std::chrono::steady_clock::now();
            tooltests::playRecording(
                *tool, recording(), &view, 0.0,
                [&] {
                    const auto now = std::chrono::steady_clock::now();
                    sampleMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
                    ++samples;
                    last = std::chrono::steady_clock::now();
                },
                [&] {
                    MainQueue::shared().drain();
                    last = std::chrono::steady_clock::now();
                });
            brush->stamp()->cleanup();
        },
        [&] {
            PaintedDocument document;
            const auto brush = KivBrushPresetItem::initWithCircleStamp();
            brush->properties()->setFloat(4000, QStringLiteral("maxSize"));
            brush->stamp()->properties()->setFloat(diameter, brush->stamp()->sizePropertyName());
            const auto drawable = std::dynamic_pointer_cast<TestStrokeDrawable>(document.layer->drawable());
            drawable->updateDrawOperationWithSecondBrush(false);
            KivPaintStroke::resetCache();
            KivStrokeReplay replay(brush, 1, 2);
            for (const auto& stroke : recording().strokes()) {
                replay.replayStroke(stroke, [&](KivStrokeReplay::Dabs& dabs) {
                    drawable->drawStrokeArray(dabs, false, true, false);
                });
                document.layer->setBlitReason(QStringLiteral("Paint"));
                drawable->blit();
                MainQueue::shared().drain();
            }
            brush->stamp()->cleanup();
        });
    state.SetItemsProcessed(samples);
    state.counters["sample_median_ms"] = percentile(sampleMs, 0.5);
    state.counters["sample_p95_ms"] = percentile(sampleMs, 0.95);
    state.counters["sample_p99_ms"] = percentile(sampleMs, 0.99);
    state.counters["budget_120Hz_ms"] = 1000.0 / 120.0;
    MainTimer::reset();
    MediaClock::reset();
    MainScreen::setMaximumFramesPerSecondOverride(std::nullopt);
}
BENCHMARK(BM_FreehandPipelineIntoDocument)
    ->Arg(2)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
