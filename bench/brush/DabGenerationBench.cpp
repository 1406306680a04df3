#include "engine/brush/KivDabTrace.h"
#include "engine/brush/KivPaintStroke.h"
#include "bench/brush/BenchRecording.h"
#include "engine/brush/KivStrokeReplay.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/storage/KivGPUContext.h"
#include "tests/engine/brush/TestBrush.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Dabs generated from the 30-second pen recording with a round brush of the
// radius (spacing 25 %), each prepared for output as the drawable would (tip
// level, rectangle, corners) and recorded in a dab trace, but not drawn.
void replayInto(benchmark::State& state, const std::shared_ptr<const KivBrushInterface>& brush) {
    brush->stamp()->storageWithScale(CGPointMake(0.1, 0.1));  // levels ready, as the tool prepares them
    int64_t dabs = 0;
    for (auto _ : state) {
        KivPaintStroke::resetCache();
        KivStrokeReplay replay(brush, 1, 2);
        KivDabTrace trace;
        replay.replay(benchRecording(), [&](KivStrokeReplay::Dabs& made) { trace.record(made); });
        dabs += int64_t(trace.count());
        benchmark::DoNotOptimize(trace.entries().data());
    }
    state.SetItemsProcessed(dabs);
    state.counters["dabs"] = benchmark::Counter(double(dabs) / double(state.iterations()));
    brush->stamp()->cleanup();
}

void BM_DabsFromRecording(benchmark::State& state) {
    KivGPUContext::useContext();
    replayInto(state, TestBrush::brush(float(2 * state.range(0)), 0.8f));
}
BENCHMARK(BM_DabsFromRecording)->Arg(2)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// The same with the brush preset item itself (all of its parameters in its set).
void BM_DabsFromRecordingBrushPreset(benchmark::State& state) {
    KivGPUContext::useContext();
    const auto brush = KivBrushPresetItem::initWithCircleStamp();
    brush->properties()->setFloat(4000, KivBrushKey::maxSize);
    brush->stamp()->properties()->setFloat(float(2 * state.range(0)), QStringLiteral("diameter"));
    brush->stamp()->properties()->setFloat(0.8f, QStringLiteral("hardness"));
    state.counters["diameter"] = brush->stamp()->properties()->floatForKey(QStringLiteral("diameter"));
    replayInto(state, brush);
}
BENCHMARK(BM_DabsFromRecordingBrushPreset)->Arg(2)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// The lower bound in the same binary: the bare spacing walk over the same
// recording (one position every quarter diameter along straight pieces, no
// dynamics, no objects).
void BM_DabsFromRecordingPlainWalk(benchmark::State& state) {
    const double step = std::max(0.25 * 2.0 * double(state.range(0)), 1.0);
    int64_t dabs = 0;
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& stroke : benchRecording().strokes()) {
            double carried = 0.0;
            for (std::size_t i = 1; i < stroke.size(); ++i) {
                const double dx = stroke[i].x - stroke[i - 1].x, dy = stroke[i].y - stroke[i - 1].y;
                const double length = std::sqrt(dx * dx + dy * dy);
                double w = carried;
                for (; w <= length; w += step, ++dabs) sum += stroke[i - 1].x + dx * w / length;
                carried = w - length;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(dabs);
}
BENCHMARK(BM_DabsFromRecordingPlainWalk)->Arg(2)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
