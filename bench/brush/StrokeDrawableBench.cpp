#include "bench/BenchReference.h"
#include "engine/brush/KivCloneDrawable.h"
#include "engine/brush/KivHealDrawable.h"
#include "engine/brush/KivPaintDrawable.h"
#include "engine/brush/KivPaintStroke.h"
#include "bench/brush/BenchRecording.h"
#include "bench/brush/SampleDabFit.h"
#include "bench/brush/SampleTimes.h"
#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivBlurSharpenRasterizer.h"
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
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "tests/engine/brush/TestBrush.h"
#include "tests/engine/brush/TestStrokeDrawable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// measureAgainstReference, answering the seconds the work itself took. Given
// `cpuSeconds`, adds there the processor time of all threads meanwhile, and
// reports the page faults taken meanwhile, a pass ("page_faults").
template <class Work, class Reference, class Untimed>
double measureWorkAgainstReference(benchmark::State& state, Work& work, Reference& reference, Untimed& untimed,
                                   double* cpuSeconds = nullptr) {
    double seconds = 0;
    int64_t faults = 0;
    measureAgainstReference(
        state,
        [&] {
            const double cpuStart = processCPUSeconds();
            const int64_t faultsStart = processPageFaults();
            const auto start = std::chrono::steady_clock::now();
            work();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            faults += processPageFaults() - faultsStart;
            if (cpuSeconds) *cpuSeconds += processCPUSeconds() - cpuStart;
        },
        reference, untimed);
    if (cpuSeconds && state.iterations() > 0) state.counters["page_faults"] = double(faults) / double(state.iterations());
    return seconds;
}

// Replays one stroke of the recording into the drawable as paintRecording does.
void paintStroke(KivStrokeReplay& replay, const std::vector<KivStrokeRecording::Event>& stroke,
                 KivStrokeDrawable& drawable, KivImage3& image, std::vector<CGRect>& rects,
                 std::vector<double>& samples, int32_t level = 1, std::vector<int>* sampleDabs = nullptr) {
    auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
    replay.replayStroke(stroke, [&](KivStrokeReplay::Dabs& made) {
        const auto start = std::chrono::steady_clock::now();
        drawable.drawStrokeArray(made, false, true, false);
        image.updateGraphIfNecessary();
        processor.processDirtyTilesInNode(image.displayNode(), level);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (sampleDabs) sampleDabs->push_back(int(made.size()));
        for (const auto& dab : made) rects.push_back(dab->rect());
    });
    drawable.setFirstStroke(true);
}

// The document as the canvas shows it: every dirty tile of the level
// composited, which the next sample would otherwise do (before the pen goes
// down, at radius 16 about a tenth of the timed work; at pen-up; after undos).
void showDocument(KivImage3& image, int32_t level = 1) {
    image.updateGraphIfNecessary();
    KivProcessingManager::sharedInstance().graphProcessor().processDirtyTilesInNode(image.displayNode(), level);
}

// Replays the recording into the drawable, recompositing the document's dirty
// tiles after every sample as the canvas does within the touch; collects the
// dabs' rectangles and each sample's time in milliseconds (and its dabs).
// Given `commits`, the pen goes up after every stroke as a painter's does:
// the stroke is committed into the layer (merged, its undo step recorded, the
// stroke's tiles cleared for the next) and the document's dirty tiles are
// recomposited; the time of both in milliseconds goes there.
void paintRecording(KivStrokeReplay& replay, KivStrokeDrawable& drawable, KivImage3& image, std::vector<CGRect>& rects,
                    std::vector<double>& samples, int32_t level = 1, std::vector<int>* sampleDabs = nullptr,
                    std::vector<double>* commits = nullptr) {
    for (const auto& stroke : benchRecording().strokes()) {
        paintStroke(replay, stroke, drawable, image, rects, samples, level, sampleDabs);
        if (!commits) continue;
        const auto start = std::chrono::steady_clock::now();
        drawable.blit();
        // The canvas shows the committed stroke at pen-up, long before the
        // next stroke begins: its tiles are recomposited here, not by that
        // stroke's first sample.
        showDocument(image, level);
        commits->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
}

// Takes back every stroke committed into the document, as many undos would,
// leaving the layer as it was before the first.
void undoEverything(KivImage3& image) {
    while (image.undoManager()->canUndo()) image.undoManager()->undo();
}

// The pen-up commits' median and slowest times, in milliseconds.
void reportCommitTimes(benchmark::State& state, const std::vector<double>& commits) {
    state.counters["commit_median_ms"] = percentile(commits, 0.5);
    state.counters["commit_max_ms"] = percentile(commits, 1.0);
}

// paintRecording from a fresh replay of the brush and an empty stroke cache, the rectangles collected anew.
void paintRecordingAnew(const std::shared_ptr<TestBrush>& brush, KivStrokeDrawable& drawable, KivImage3& image,
                        std::vector<CGRect>& rects, std::vector<double>& samples, int32_t level = 1,
                        std::vector<double>* commits = nullptr) {
    rects.clear();
    KivPaintStroke::resetCache();
    KivStrokeReplay replay(brush, 1, 2);
    paintRecording(replay, drawable, image, rects, samples, level, nullptr, commits);
}

// A 4096 × 4096 document (or one of the size) of one clear layer and a round
// brush of the radius, cleaned up when the benchmark ends.
struct RecordingDocument {
    explicit RecordingDocument(double radius, CGSize size = CGSizeMake(4096, 4096)) {
        KivGPUContext::useContext();
        // Read before anything is timed: the first benchmark to run would otherwise pay for it.
        (void)benchRecording();
        brush = TestBrush::brush(float(2 * radius), 1.0f);
        brush->stamp()->storageWithScale(CGPointMake(0.1, 0.1));
        image = KivImage3::initWithSize(size);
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

// Paints the layer with stripes 16 pixels wide of changing colours; answers its buffer.
KivTiledBuffer& paintStripes(KivLayer3& layer) {
    auto& buffer = *layer.contentBuffer()->bufferInLevel(1);
    for (int i = 0; i < 4096 / 16; ++i)
        fillWithColor(buffer, Color::colorWithRed((i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0, 0.5, 1),
                      CGRectMake(i * 16, 0, 16, 4096));
    layer.changed();
    return buffer;
}

// Paints the layer with stripes 16 pixels wide of changing colours, a third
// of them opaque, the rest partly transparent.
void paintTranslucentStripes(KivLayer3& layer) {
    for (int i = 0; i < 4096 / 16; ++i)
        fillWithColor(*layer.contentBuffer()->bufferInLevel(1),
                      Color::colorWithRed((i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0, 0.5, (i % 3 + 1) / 3.0),
                      CGRectMake(i * 16, 0, 16, 4096));
    layer.changed();
}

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

// The reference of the brushes that lay colour through the dabs' coverage:
// builds up each dab's disc coverage in `coverage` (one float a pixel of the
// document) and lays colourAt(x, y) (RGBA levels) over the RGBA byte picture
// `plain` through it, one pixel at a time.
template <typename ColourAt>
void layThroughCoverage(const std::vector<CGRect>& rects, std::vector<float>& coverage, std::vector<uint8_t>& plain,
                        ColourAt colourAt) {
    for (const CGRect rect : rects)
        forEachDabPixel(rect, [&](int x, int y, double t) {
            const std::size_t at = std::size_t(y) * 4096 + std::size_t(x);
            float& a = coverage[at];
            a = float(a + (1 - a) * t);
            const std::array<float, 4> from = colourAt(x, y);
            uint8_t* to = &plain[at * 4];
            for (std::size_t c = 0; c < 4; ++c) to[c] = uint8_t(float(to[c]) + (from[c] - float(to[c])) * a + 0.5f);
        });
    benchmark::DoNotOptimize(plain.data());
}

// The 30-second recording painted into a 4096 × 4096 layer with a round brush
// of the radius: every recorded sample's dabs drawn into the drawable and the
// dirty tiles of the document recomposited, as the canvas does within the
// touch, and the stroke committed into the layer at every pen-up
// ("commit_median_ms"). The timed passes follow one untimed pass that warms
// the program as a painter's first stroke does; each pass is taken back by
// undo before the next. The reference is a plain CPU loop laying the same
// dabs' disc coverage into one float channel of the same size. The outside
// reference, libmypaint painting the same recording with the same tip, runs in
// a process of its own (BM_LibmypaintRecording/radius/0); its "dabs_per_s",
// "cpu_ms" and sample times compare with these.
// The paint benchmarks' body: the document of the size, its dirty tiles of the
// level recomposited after every sample. Over stripes (paintTranslucentStripes),
// the reference lays the stroke's colour through that coverage over the same
// stripes in an RGBA byte picture as well, as the merge over content does.
// The stripes' tiles are in RAM, as a stroke committed by the CPU loops leaves
// them, or (inTextures) in textures, as a fill or a document loaded through GL
// leaves them: put back there before every pass.
void paintRecordingIntoLayer(benchmark::State& state, CGSize size, int32_t level, bool overStripes = false,
                             bool inTextures = false) {
    const RecordingDocument document(double(state.range(0)), size);
    const auto& brush = document.brush;
    const auto& image = document.image;
    const auto& layer = document.layer;
    const auto placeTiles = [&] {
        for (const auto& tile : layer->contentBuffer()->bufferInLevel(1)->allStorages()) {
            if (!inTextures) {
                (void)tile->keepInRAM();
            } else if (tile->data8() && !tile->plainColor()) {
                tile->moveToVRAM();
            }
        }
    };
    if (overStripes) {
        paintTranslucentStripes(*layer);
        placeTiles();
        for (const auto& tile : layer->contentBuffer()->bufferInLevel(1)->allStorages())
            if (inTextures && tile->data8()) {
                state.SkipWithError("a tile of the stripes is not in a texture");
                return;
            }
    }
    // The document as the canvas shows it before the pen goes down, the brush
    // already chosen: every tile composited with the drawable in the graph
    // (attaching it rebuilds the graph), and after each pass's undos every tile
    // they changed, which the first sample would otherwise do (the canvas
    // shows an undo when it is made, not at the next touch).
    layer->addDrawableWithMode(5, KivDrawable3::drawableClass<TestStrokeDrawable>());
    const auto drawable = std::dynamic_pointer_cast<KivStrokeDrawable>(layer->drawable());
    const auto shown = [&] { showDocument(*image, level); };
    shown();

    std::vector<CGRect> rects;
    std::vector<double> samples;
    std::vector<float> plain(4096 * 4096, 0.0f);
    std::vector<uint8_t> picture(overStripes ? plain.size() * 4 : 0);
    const auto stripes = [&] {
        for (std::size_t at = 0; at < picture.size() / 4; ++at) {
            const int i = int(at % 4096) / 16;
            const uint8_t pixel[4] = {uint8_t(i * 37 % 256), uint8_t(i * 91 % 256), 128, uint8_t(85 * (i % 3 + 1))};
            std::memcpy(&picture[at * 4], pixel, 4);
        }
    };
    int64_t dabs = 0;
    double area = 0, workSeconds = 0, cpuSeconds = 0;
    std::vector<double> commits;
    const auto work = [&] { paintRecordingAnew(brush, *drawable, *image, rects, samples, level, &commits); };
    const auto reference = [&] {
        if (overStripes) {
            layThroughCoverage(rects, plain, picture, [](int, int) { return std::array<float, 4>{0, 0, 0, 255}; });
            return;
        }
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
        undoEverything(*image);
        if (overStripes) placeTiles();
        shown();
        std::fill(plain.begin(), plain.end(), 0.0f);
        stripes();
    };
    // The warming pass.
    work();
    untimed();
    dabs = 0;
    area = 0;
    samples.clear();
    commits.clear();
    workSeconds = measureWorkAgainstReference(state, work, reference, untimed, &cpuSeconds);
    reportDabRates(state, dabs, workSeconds, cpuSeconds, int64_t(state.iterations()));
    state.counters["dab_area_px_per_s"] = area / workSeconds;
    reportSampleTimes(state, samples);
    reportCommitTimes(state, commits);
}

void BM_PaintRecordingIntoLayer(benchmark::State& state) {
    paintRecordingIntoLayer(state, CGSizeMake(4096, 4096), 1);
}
BENCHMARK(BM_PaintRecordingIntoLayer)->Arg(2)->Arg(16)->Arg(64)->Arg(256)->Iterations(3)->UseManualTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

// The same over a layer of translucent stripes (paintTranslucentStripes), as a
// painter paints over content: the stroke merged over the layer's pixels.
void BM_PaintRecordingOverStripes(benchmark::State& state) {
    paintRecordingIntoLayer(state, CGSizeMake(4096, 4096), 1, true);
}
BENCHMARK(BM_PaintRecordingOverStripes)->Arg(2)->Arg(16)->Arg(64)->Arg(256)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The same over the stripes held in textures (a layer just filled, or loaded
// through GL), as a painter paints over it straight after.
void BM_PaintRecordingOverStripesInTextures(benchmark::State& state) {
    paintRecordingIntoLayer(state, CGSizeMake(4096, 4096), 1, true, true);
}
BENCHMARK(BM_PaintRecordingOverStripesInTextures)->Arg(2)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The 30-second recording painted into a 4096 × 4096 layer of stripes with the
// paint brush (the pencil's drawable too) in a blend mode: every recorded
// sample's dabs drawn into the drawable, merged over the layer in the mode and
// the dirty tiles of the document recomposited, as the canvas does within the
// touch. Arguments: the radius; 1 lays the dabs and merges with the CPU loops,
// 0 draws them with the GL programs; the tool's blend mode (1 Normal, 4
// Multiply, 24 Hue). The reference is a plain CPU loop building up the same
// dabs' disc coverage in a float channel and laying one colour over an RGBA
// byte layer through it, one pixel at a time (in every mode: the pixels any
// mode must touch).
void BM_PaintBlendRecordingIntoLayer(benchmark::State& state) {
    const RecordingDocument document(double(state.range(0)));
    const auto& layer = document.layer;
    (void)paintStripes(*layer);
    layer->addDrawableWithMode(5, KivDrawable3::drawableClass<KivPaintDrawable>());
    const auto drawable = std::dynamic_pointer_cast<KivPaintDrawable>(layer->drawable());
    drawable->setDabsOnTheCPU(state.range(1) != 0);
    drawable->setPaintBlendMode(int(state.range(2)));

    std::vector<CGRect> rects;
    std::vector<double> samples;
    std::vector<float> coverage(std::size_t(4096) * 4096, 0.0f);
    std::vector<uint8_t> plain(coverage.size() * 4);
    const auto stripes = [&] {
        for (std::size_t at = 0; at < coverage.size(); ++at) {
            const int i = int(at % 4096) / 16;
            const uint8_t pixel[4] = {uint8_t(i * 37 % 256), uint8_t(i * 91 % 256), 128, 255};
            std::memcpy(&plain[at * 4], pixel, 4);
        }
    };
    int64_t dabs = 0;
    // A colour that every mode changes the stripes with (white leaves them be under Multiply).
    const auto work = [&] {
        rects.clear();
        KivPaintStroke::resetCache();
        KivStrokeReplay replay(document.brush, 1, 2);
        replay.color = Color::colorWithRed(16 / 255.0, 112 / 255.0, 208 / 255.0, 1.0);
        paintRecording(replay, *drawable, *document.image, rects, samples);
    };
    const auto reference = [&] {
        layThroughCoverage(rects, coverage, plain, [](int, int) { return std::array<float, 4>{16, 112, 208, 255}; });
    };
    bool counting = false;
    const auto untimed = [&] {
        stripes();
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        if (counting) dabs += int64_t(rects.size());
        counting = true;
        layer->clearDrawableAndRefresh();
    };
    untimed();
    // The dabs are counted as the work is measured.
    const double workSeconds = measureWorkAgainstReference(state, work, reference, untimed);
    reportSampleTimes(state, samples);
    state.counters["dabs_per_s"] = double(dabs) / workSeconds;
}
BENCHMARK(BM_PaintBlendRecordingIntoLayer)
    ->ArgNames({"radius", "device", "blend"})
    ->ArgsProduct({{16, 64}, {1}, {1, 4, 24}})
    ->Args({16, 0, 4})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same recording painted into a 4000 × 4000 layer shown zoomed out, as a
// window shows a large document fitted to it: after every sample the dirty
// tiles of the eighth-size level are recomposited, a single tile whose content
// (500 × 500) covers only part of it. The reference is the paint benchmark's.
void BM_PaintRecordingShownZoomedOut(benchmark::State& state) {
    paintRecordingIntoLayer(state, CGSizeMake(4000, 4000), 4);
}
BENCHMARK(BM_PaintRecordingShownZoomedOut)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The wet paint brush's load of colour, which dries along the stroke.
constexpr float kLoad = 0.8f;

// Attaches to the layer a wet paint drawable laying its dabs with the CPU loops
// or the GL programs, smudging only or laying the wet paint brush's colour too.
std::shared_ptr<KivWetPaintDrawable> attachWetDrawable(KivLayer3& layer, bool onTheCPU, bool laysPaint) {
    const std::optional<bool> dabsOnTheCPU = onTheCPU;
    layer.addDrawableWithMode(6, [dabsOnTheCPU](const std::shared_ptr<KivMergerImage>& shown,
                                                const std::shared_ptr<KivLoadContentMerger>& owner,
                                                int64_t format) -> std::shared_ptr<KivDrawableMerger> {
        auto made = std::make_shared<KivWetPaintDrawable>();
        made->setDabsOnTheCPU(dabsOnTheCPU);
        made->initWithImage(shown, owner, format);
        return made;
    });
    const auto drawable = std::dynamic_pointer_cast<KivWetPaintDrawable>(layer.drawable());
    drawable->setSmudgeOnly(!laysPaint);
    drawable->setWetness(0.5f);
    drawable->setBrushAutoclean(true);
    if (laysPaint) {
        drawable->setPaintLoadAmount(kLoad);
        drawable->setPaintAmount(0.1f);
        drawable->setPaintDuration(0.9f);
        drawable->setPaintAutoload(true);
    }
    return drawable;
}

// The 30-second recording smudged into a 4096 × 4096 layer of stripes at
// one-pixel spacing, the brush engine's worst case: every dab picks up the
// layer under it, smears its paint back and the dirty tiles of the document
// are recomposited, as the canvas does within the touch. The second argument
// 1 lays the dabs with the CPU loops, 0 draws them with the GL programs. The
// reference is a plain CPU loop smearing one float channel of the same size
// the same way: each dab mixes in, by its disc coverage, the values the
// previous dab lay on. The stroke is committed at every pen-up, within the
// timed work, and the passes taken back by undo. The outside reference,
// libmypaint smudging the same recording with the same tip a pixel apart,
// runs in a process of its own (BM_LibmypaintRecording/radius/1).
//
// Laying paint, the brush is the wet paint brush depositing its colour from a
// full load that dries along the stroke on top of the smear; the reference
// loop then also mixes that colour in by the coverage times the load, and the
// outside one is libmypaint half smudging, half painting its colour
// (BM_LibmypaintRecording/radius/2).
void wetRecordingIntoLayer(benchmark::State& state, bool laysPaint) {
    const RecordingDocument document(double(state.range(0)));
    const auto& brush = document.brush;
    const auto& image = document.image;
    const auto& layer = document.layer;
    (void)paintStripes(*layer);
    const auto drawable = attachWetDrawable(*layer, state.range(1) != 0, laysPaint);

    std::vector<CGRect> rects;
    std::vector<double> samples;
    std::vector<int> sampleDabs;
    std::vector<float> plain(4096 * 4096, 0.0f);
    int64_t dabs = 0;
    double workSeconds = 0, cpuSeconds = 0;
    std::vector<double> commits;
    const auto work = [&] {
        rects.clear();
        KivPaintStroke::resetCache();
        KivStrokeReplay replay(brush, 1, 2);
        replay.forceSinglePixelSpacing = true;
        replay.forceSingleJitterCount = true;
        paintRecording(replay, *drawable, *image, rects, samples, 1, &sampleDabs, &commits);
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
                if (laysPaint) a = float(a + (1.0 - a) * t * kLoad);
            });
            previous = rect;
        }
        benchmark::DoNotOptimize(plain.data());
    };
    bool counting = false;
    const auto untimed = [&] {
        if (counting) dabs += int64_t(rects.size());
        counting = true;
        layer->clearDrawableAndRefresh();
        undoEverything(*image);
        showDocument(*image);
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = float((i / 16) % 7) / 7.0f;
    };
    untimed();
    workSeconds = measureWorkAgainstReference(state, work, reference, untimed, &cpuSeconds);
    reportDabRates(state, dabs, workSeconds, cpuSeconds, int64_t(state.iterations()));
    state.counters["spacing_px"] = 1;
    reportSampleTimes(state, samples, sampleDabs);
    reportSampleDabFit(state, samples, sampleDabs);
    reportCommitTimes(state, commits);
}
// Radius 16, 64 and 256 laid by the CPU loops (device 1) or drawn by the GL programs (0).
void wetRecordingArgs(benchmark::internal::Benchmark* family) {
    family->ArgNames({"radius", "device"})->Args({16, 1})->Args({64, 1})->Args({256, 1})->Args({16, 0})->Args({64, 0});
}

void BM_SmudgeRecordingIntoLayer(benchmark::State& state) { wetRecordingIntoLayer(state, false); }
BENCHMARK(BM_SmudgeRecordingIntoLayer)->Apply(wetRecordingArgs)->Iterations(1)->UseManualTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

// The same with wet paint that deposits colour.
void BM_WetPaintRecordingIntoLayer(benchmark::State& state) { wetRecordingIntoLayer(state, true); }
BENCHMARK(BM_WetPaintRecordingIntoLayer)->Apply(wetRecordingArgs)->Iterations(1)->UseManualTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

// The 30-second recording cloned into a 4096 × 4096 layer of stripes from a
// snapshot of the layer moved by (137, −91) pixels, so that the source's tiles
// lie off the document's grid: every dab lays the brush's coverage, the stroke
// cuts the moved source out with it and merges that over the layer normally,
// and the dirty tiles of the document are recomposited, as the canvas does
// within the touch. Arguments: the radius; 1 lays the dabs and the passes after
// them with the CPU loops, 0 draws them with the GL programs; 1 heals, 0
// clones (a heal's samples do what a clone's do: it heals once, at the commit,
// which the heal solver's own benchmark measures); the clone tool's blend mode
// (1 Normal, 4 Multiply, 24 Hue). The reference is a plain CPU loop building
// up the same dabs' disc coverage and copying the moved source over the layer
// through it, one RGBA byte pixel at a time (in every mode: the pixels any mode
// must touch).
void BM_CloneRecordingIntoLayer(benchmark::State& state) {
    const RecordingDocument document(double(state.range(0)));
    const auto& layer = document.layer;
    auto& buffer = paintStripes(*layer);
    const std::optional<bool> dabsOnTheCPU = state.range(1) != 0;
    const bool heals = state.range(2) != 0;
    layer->addDrawableWithMode(8, [dabsOnTheCPU, heals](const std::shared_ptr<KivMergerImage>& shown,
                                                        const std::shared_ptr<KivLoadContentMerger>& owner,
                                                        int64_t format) -> std::shared_ptr<KivDrawableMerger> {
        std::shared_ptr<KivCloneDrawable> made;
        if (heals)
            made = std::make_shared<KivHealDrawable>();
        else
            made = std::make_shared<KivCloneDrawable>();
        made->setDabsOnTheCPU(dabsOnTheCPU);
        made->initWithImage(shown, owner, format);
        return made;
    });
    const auto drawable = std::dynamic_pointer_cast<KivCloneDrawable>(layer->drawable());
    drawable->setCloneBlendMode(state.range(3));
    // The source as the clone tool loads it: a snapshot of the layer in the aux drawable, then moved.
    constexpr int kDx = 137, kDy = -91;
    const auto snapshot = buffer.getRAMStorageWithRect(CGRectMake(0, 0, 4096, 4096));
    if (snapshot && !snapshot->data8()) snapshot->lockInRAMToRead();
    if (!snapshot) {
        state.SkipWithError("no snapshot of the layer");
        return;
    }
    std::vector<CGRect> rects;
    std::vector<double> samples;
    // The reference's layer and source, RGBA bytes, and its coverage.
    std::vector<uint8_t> source(std::size_t(4096) * 4096 * 4), plain(source.size());
    if (!snapshot || !snapshot->data8() || snapshot->bytesPerRow() != 4096 * 4) {
        state.SkipWithError("no snapshot of the layer");
        return;
    }
    std::memcpy(source.data(), snapshot->data8(), source.size());
    // Clearing the drawable empties the aux drawable too: the source goes back in after.
    const auto loadSource = [&] { drawable->loadSource(*snapshot, CGPointMake(kDx, kDy)); };
    std::vector<float> coverage(std::size_t(4096) * 4096, 0.0f);
    int64_t dabs = 0;
    double workSeconds = 0;
    const auto work = [&] { paintRecordingAnew(document.brush, *drawable, *document.image, rects, samples); };
    const auto reference = [&] {
        layThroughCoverage(rects, coverage, plain, [&](int x, int y) {
            const int sx = std::clamp(x - kDx, 0, 4095), sy = std::clamp(y - kDy, 0, 4095);
            const uint8_t* from = &source[(std::size_t(sy) * 4096 + std::size_t(sx)) * 4];
            return std::array<float, 4>{float(from[0]), float(from[1]), float(from[2]), float(from[3])};
        });
    };
    bool counting = false;
    const auto untimed = [&] {
        if (counting) dabs += int64_t(rects.size());
        counting = true;
        layer->clearDrawableAndRefresh();
        loadSource();
        showDocument(*document.image);
        std::copy(source.begin(), source.end(), plain.begin());
        std::fill(coverage.begin(), coverage.end(), 0.0f);
    };
    untimed();
    workSeconds = measureWorkAgainstReference(state, work, reference, untimed);
    snapshot->cleanup();
    state.counters["dabs_per_s"] = double(dabs) / workSeconds;
    reportSampleTimes(state, samples);
}
BENCHMARK(BM_CloneRecordingIntoLayer)
    ->ArgNames({"radius", "device", "heal", "blend"})
    ->Args({16, 1, 0, 1})
    ->Args({64, 1, 0, 1})
    ->Args({16, 1, 1, 1})
    ->Args({64, 1, 1, 1})
    ->Args({16, 0, 0, 1})
    ->Args({16, 1, 0, 4})
    ->Args({64, 1, 0, 4})
    ->Args({16, 1, 0, 24})
    ->Args({64, 1, 0, 24})
    ->Args({16, 0, 0, 4})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The 30-second recording blurred (second argument 0) or sharpened (1) into a
// 4096 × 4096 layer of 16-pixel stripes with a round brush of the radius: every
// recorded sample's dabs rework the layer's copy under them and the dirty
// tiles of the document are recomposited, as the canvas does within the
// touch. The third argument 1 lays the dabs with the CPU loops, 0 draws them
// with the GL programs. The reference is a plain CPU loop doing the same to
// one float channel of the same size: each dab reads its area and a pixel
// around it as the dab before left it, and mixes the 3 × 3 kernel at the
// dab's flow in by the disc coverage.
void BM_BlurRecordingIntoLayer(benchmark::State& state) {
    const RecordingDocument document(double(state.range(0)));
    KivLayer3& layer = *document.layer;
    paintTranslucentStripes(layer);
    const int32_t mode = state.range(1) != 0 ? KivBlurSharpenDrawable::Sharpen : KivBlurSharpenDrawable::Blur;
    layer.addDrawableWithMode(6, KivDrawable3::drawableClass<KivBlurSharpenDrawable>());
    const auto drawable = std::dynamic_pointer_cast<KivBlurSharpenDrawable>(layer.drawable());
    drawable->setDabsOnTheCPU(state.range(2) != 0);
    drawable->setBlurOrSharpen(mode);

    std::vector<CGRect> rects;
    std::vector<double> samples;
    std::vector<float> plain(4096 * 4096, 0.0f), before;
    int64_t dabs = 0;
    const auto work = [&] { paintRecordingAnew(document.brush, *drawable, *document.image, rects, samples); };
    const auto reference = [&] {
        for (const CGRect rect : rects) {
            // The area and its margin as they stand, then the kernel mixed in under the disc.
            const int x0 = std::max(0, int(rect.origin.x) - 1), y0 = std::max(0, int(rect.origin.y) - 1);
            const int x1 = std::min(4096, int(std::ceil(CGRectGetMaxX(rect))) + 1);
            const int y1 = std::min(4096, int(std::ceil(CGRectGetMaxY(rect))) + 1);
            if (x0 >= x1 || y0 >= y1) continue;
            const int width = x1 - x0;
            before.resize(std::size_t(width) * std::size_t(y1 - y0));
            for (int y = y0; y < y1; ++y)
                std::copy_n(&plain[std::size_t(y) * 4096 + std::size_t(x0)], width,
                            &before[std::size_t(y - y0) * std::size_t(width)]);
            // Half flow: the loop's work does not hang on the flow.
            const float w = KivBlurSharpenRasterizer::centreWeight(mode, 0.5f);
            forEachDabPixel(rect, [&](int x, int y, double t) {
                const auto at = [&](int dx, int dy) {
                    return before[std::size_t(std::clamp(y + dy, y0, y1 - 1) - y0) * std::size_t(width) +
                                  std::size_t(std::clamp(x + dx, x0, x1 - 1) - x0)];
                };
                const float sum = at(-1, -1) + at(0, -1) + at(1, -1) + at(-1, 0) + at(1, 0) + at(-1, 1) + at(0, 1) +
                                  at(1, 1);
                const float filtered = (w * at(0, 0) + sum) / (w + 8.0f);
                float& a = plain[std::size_t(y) * 4096 + std::size_t(x)];
                a = float(a + (filtered - a) * t);
            });
        }
        benchmark::DoNotOptimize(plain.data());
    };
    bool counting = false;
    const auto untimed = [&] {
        if (counting) dabs += int64_t(rects.size());
        counting = true;
        // The layer's tiles in RAM, as a commit by the CPU loops leaves them
        // (a copy by the programs takes them out).
        for (const auto& tile : layer.contentBuffer()->bufferInLevel(1)->allStorages()) (void)tile->keepInRAM();
        layer.clearDrawableAndRefresh();
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = float((i / 16) % 7) / 7.0f;
    };
    untimed();
    const double seconds = measureWorkAgainstReference(state, work, reference, untimed);
    state.counters["dabs_per_s"] = double(dabs) / seconds;
    reportSampleTimes(state, samples);
}
// Blur and sharpen at radius 16 and 64 laid by the CPU loops, and blur drawn by the GL programs.
BENCHMARK(BM_BlurRecordingIntoLayer)
    ->ArgNames({"radius", "sharpen", "device"})
    ->Args({16, 0, 1})
    ->Args({64, 0, 1})
    ->Args({16, 1, 1})
    ->Args({64, 1, 1})
    ->Args({16, 0, 0})
    ->Args({64, 0, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The pen lifted after a stroke on a 4096 × 4096 layer of translucent stripes:
// the commit of the drawable into the layer, made at once as no canvas shows
// the document, with all it does after (for the brushes that rework the layer,
// bringing their copy of it up to date). Before each // of the recording is laid with a brush of radius 64, untimed, as
// BM_BlurRecordingIntoLayer and BM_SmudgeRecordingIntoLayer lay it. First
// argument: 0 blur, 1 sharpen, 2 smudge, 3 wet paint; the second, 1, lays the
// dabs with the CPU loops, 0 draws them with the GL programs. The reference is
// a plain memcpy of the layer tiles the stroke touched, the least a commit
// moves; "commit_median_ms" is the median of the commits, "tiles_committed"
// the tiles of each of them, "first_sample_median_ms" the median of the first
// samples of the strokes after them.
void BM_PenUpAfterStroke(benchmark::State& state) {
    const RecordingDocument document(64);
    KivLayer3& layer = *document.layer;
    paintTranslucentStripes(layer);
    const int64_t kind = state.range(0);
    const bool onTheCPU = state.range(1) != 0;
    std::shared_ptr<KivStrokeDrawable> drawable;
    if (kind >= 2) {
        drawable = attachWetDrawable(layer, onTheCPU, kind == 3);
    } else {
        layer.addDrawableWithMode(6, KivDrawable3::drawableClass<KivBlurSharpenDrawable>());
        const auto blur = std::dynamic_pointer_cast<KivBlurSharpenDrawable>(layer.drawable());
        blur->setDabsOnTheCPU(onTheCPU);
        blur->setBlurOrSharpen(kind == 1 ? KivBlurSharpenDrawable::Sharpen : KivBlurSharpenDrawable::Blur);
        drawable = blur;
    }
    // The recording's longest stroke.
    const auto strokes = benchRecording().strokes();
    const auto& stroke = *std::max_element(strokes.begin(), strokes.end(),
                                           [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const std::size_t tileBytes = std::size_t(512) * 512 * 4;
    std::vector<uint8_t> from, to;
    std::vector<double> commits;
    std::vector<CGRect> rects;
    std::vector<double> samples, firstSamples;
    std::size_t tiles = 0;
    const auto work = [&] {
        const auto start = std::chrono::steady_clock::now();
        drawable->blit();
        commits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    const auto reference = [&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    };
    const auto untimed = [&] {
        // The layer's tiles in RAM, as a commit by the CPU loops leaves them.
        for (const auto& tile : layer.contentBuffer()->bufferInLevel(1)->allStorages()) (void)tile->keepInRAM();
        KivPaintStroke::resetCache();
        KivStrokeReplay replay(document.brush, 1, 2);
        const std::size_t first = samples.size();
        paintStroke(replay, stroke, *drawable, *document.image, rects, samples);
        if (samples.size() > first) firstSamples.push_back(samples[first]);
        const auto& touched = drawable->mergerContentStoragesToBlit();
        tiles = touched ? touched->size() : layer.contentBuffer()->bufferInLevel(1)->allStorages().size();
        from.assign(tiles * tileBytes, uint8_t(7));
        to.assign(from.size(), 0);
    };
    untimed();
    measureAgainstReference(state, work, reference, untimed);
    state.counters["commit_median_ms"] = percentile(commits, 0.5);
    state.counters["tiles_committed"] = double(tiles);
    // The first stroke follows no commit.
    if (!firstSamples.empty()) firstSamples.erase(firstSamples.begin());
    state.counters["first_sample_median_ms"] = percentile(firstSamples, 0.5);
}
BENCHMARK(BM_PenUpAfterStroke)
    ->ArgNames({"brush", "device"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
