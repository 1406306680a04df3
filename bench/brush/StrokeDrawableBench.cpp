#include "bench/BenchReference.h"
#include "engine/brush/KivPaintStroke.h"
#include "bench/brush/BenchRecording.h"
#include "engine/brush/KivStrokeReplay.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "tests/engine/brush/TestBrush.h"
#include "tests/engine/brush/TestStrokeDrawable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// measureAgainstReference, answering the seconds the work itself took.
template <class Work, class Reference, class Untimed>
double measureWorkAgainstReference(benchmark::State& state, Work& work, Reference& reference, Untimed& untimed) {
    double seconds = 0;
    measureAgainstReference(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            work();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        reference, untimed);
    return seconds;
}

// Replays the recording into the drawable, recompositing the document's dirty
// tiles after every sample as the canvas does within the touch; collects the
// dabs' rectangles and each sample's time in milliseconds.
void paintRecording(KivStrokeReplay& replay, KivStrokeDrawable& drawable, KivImage3& image, std::vector<CGRect>& rects,
                    std::vector<double>& samples) {
    auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
    for (const auto& stroke : benchRecording().strokes()) {
        replay.replayStroke(stroke, [&](KivStrokeReplay::Dabs& made) {
            const auto start = std::chrono::steady_clock::now();
            drawable.drawStrokeArray(made, false, true, false);
            image.updateGraphIfNecessary();
            processor.processDirtyTilesInNode(image.displayNode(), 1);
            samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            for (const auto& dab : made) rects.push_back(dab->rect());
        });
        drawable.setFirstStroke(true);
    }
}

// A 4096 × 4096 document of one clear layer and a round brush of the radius,
// cleaned up when the benchmark ends.
struct RecordingDocument {
    explicit RecordingDocument(double radius) {
        KivGPUContext::useContext();
        brush = TestBrush::brush(float(2 * radius), 1.0f);
        brush->stamp()->storageWithScale(CGPointMake(0.1, 0.1));
        image = KivImage3::initWithSize(CGSizeMake(4096, 4096));
        image->undoManager()->setGroupsByEvent(false);
        layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, 0);
    }
    ~RecordingDocument() {
        layer->deleteDrawable();
        image->cleanup();
        brush->stamp()->cleanup();
    }
    RecordingDocument(const RecordingDocument&) = delete;
    RecordingDocument& operator=(const RecordingDocument&) = delete;

    std::shared_ptr<TestBrush> brush;
    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivLayer3> layer;
};

// Calls pixel(x, y, coverage) for every pixel of the document under the dab's
// rectangle, with the coverage of the round dab inscribed in it.
template <typename Pixel>
void forEachDabPixel(CGRect rect, Pixel pixel) {
    const double r = rect.size.width / 2, cx = CGRectGetMidX(rect), cy = CGRectGetMidY(rect);
    const int x0 = std::max(0, int(rect.origin.x)), x1 = std::min(4096, int(std::ceil(CGRectGetMaxX(rect))));
    const int y0 = std::max(0, int(rect.origin.y)), y1 = std::min(4096, int(std::ceil(CGRectGetMaxY(rect))));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixel(x, y, std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0));
}

// The 30-second recording painted into a 4096 × 4096 layer with a round brush
// of the radius: every recorded sample's dabs drawn into the drawable and the
// dirty tiles of the document recomposited, as the canvas does within the
// touch. The reference is a plain CPU loop laying the same dabs' disc coverage
// into one float channel of the same size.
void BM_PaintRecordingIntoLayer(benchmark::State& state) {
    const RecordingDocument document(double(state.range(0)));
    const auto& brush = document.brush;
    const auto& image = document.image;
    const auto& layer = document.layer;
    layer->addDrawableWithMode(5, KivDrawable3::drawableClass<TestStrokeDrawable>());
    const auto drawable = std::dynamic_pointer_cast<KivStrokeDrawable>(layer->drawable());

    std::vector<CGRect> rects;
    std::vector<double> samples;
    std::vector<float> plain(4096 * 4096, 0.0f);
    int64_t dabs = 0;
    double area = 0, workSeconds = 0;
    const auto work = [&] {
        rects.clear();
        KivPaintStroke::resetCache();
        KivStrokeReplay replay(brush, 1, 2);
        paintRecording(replay, *drawable, *image, rects, samples);
    };
    const auto reference = [&] {
        for (const CGRect rect : rects)
            forEachDabPixel(rect, [&](int x, int y, double t) {
                float& a = plain[std::size_t(y) * 4096 + std::size_t(x)];
                a = float(a + (1 - a) * t);
            });
        benchmark::DoNotOptimize(plain.data());
    };
    const auto untimed = [&] {
        dabs += int64_t(rects.size());
        for (const CGRect rect : rects) area += rect.size.width * rect.size.height;
        layer->clearDrawableAndRefresh();
        std::fill(plain.begin(), plain.end(), 0.0f);
    };
    workSeconds = measureWorkAgainstReference(state, work, reference, untimed);
    state.counters["dabs_per_s"] = double(dabs) / workSeconds;
    state.counters["dab_area_px_per_s"] = area / workSeconds;
    state.counters["sample_median_ms"] = percentile(samples, 0.5);
    state.counters["sample_p95_ms"] = percentile(samples, 0.95);
    state.counters["sample_p99_ms"] = percentile(samples, 0.99);
}
BENCHMARK(BM_PaintRecordingIntoLayer)->Arg(2)->Arg(16)->Arg(64)->Arg(256)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The 30-second recording smudged into a 4096 × 4096 layer of stripes at
// one-pixel spacing, the brush engine's worst case: every dab picks up the
// layer under it, smears its paint back and the dirty tiles of the document
// are recomposited, as the canvas does within the touch. The reference is a
// plain CPU loop smearing one float channel of the same size the same way:
// each dab mixes in, by its disc coverage, the values the previous dab lay on.
void BM_SmudgeRecordingIntoLayer(benchmark::State& state) {
    const RecordingDocument document(double(state.range(0)));
    const auto& brush = document.brush;
    const auto& image = document.image;
    const auto& layer = document.layer;
    auto& buffer = *layer->contentBuffer()->bufferInLevel(1);
    for (int i = 0; i < 4096 / 16; ++i)
        fillWithColor(buffer, Color::colorWithRed((i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0, 0.5, 1),
                      CGRectMake(i * 16, 0, 16, 4096));
    layer->changed();
    layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivWetPaintDrawable>());
    const auto drawable = std::dynamic_pointer_cast<KivWetPaintDrawable>(layer->drawable());
    drawable->setSmudgeOnly(true);
    drawable->setWetness(0.5f);
    drawable->setBrushAutoclean(true);

    std::vector<CGRect> rects;
    std::vector<double> samples;
    std::vector<float> plain(4096 * 4096, 0.0f);
    int64_t dabs = 0;
    double workSeconds = 0;
    const auto work = [&] {
        rects.clear();
        KivPaintStroke::resetCache();
        KivStrokeReplay replay(brush, 1, 2);
        replay.forceSinglePixelSpacing = true;
        replay.forceSingleJitterCount = true;
        paintRecording(replay, *drawable, *image, rects, samples);
    };
    const auto reference = [&] {
        CGRect previous = CGRectNull;
        for (const CGRect rect : rects) {
            const int dx = CGRectIsNull(previous) ? 0 : int(std::lround(CGRectGetMidX(previous) - CGRectGetMidX(rect)));
            const int dy = CGRectIsNull(previous) ? 0 : int(std::lround(CGRectGetMidY(previous) - CGRectGetMidY(rect)));
            forEachDabPixel(rect, [&](int x, int y, double t) {
                const int sx = std::clamp(x + dx, 0, 4095), sy = std::clamp(y + dy, 0, 4095);
                const float w = plain[std::size_t(sy) * 4096 + std::size_t(sx)];
                float& a = plain[std::size_t(y) * 4096 + std::size_t(x)];
                a = float(a + (w - a) * t);
            });
            previous = rect;
        }
        benchmark::DoNotOptimize(plain.data());
    };
    const auto untimed = [&] {
        dabs += int64_t(rects.size());
        layer->clearDrawableAndRefresh();
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = float((i / 16) % 7) / 7.0f;
    };
    untimed();
    workSeconds = measureWorkAgainstReference(state, work, reference, untimed);
    state.counters["dabs_per_s"] = double(dabs) / workSeconds;
    state.counters["sample_median_ms"] = percentile(samples, 0.5);
    state.counters["sample_p95_ms"] = percentile(samples, 0.95);
}
BENCHMARK(BM_SmudgeRecordingIntoLayer)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
