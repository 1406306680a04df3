#include "bench/brush/BenchRecording.h"
#include "bench/brush/LibmypaintPainter.h"
#include "bench/brush/SampleTimes.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStrokeReplay.h"
#include "engine/storage/KivGPUContext.h"
#include "tests/engine/brush/TestBrush.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

// The dabs the program's brush of the radius lays along the recording,
// generated and not drawn: at a quarter of the diameter apart, or a pixel
// apart as its smudge and wet paint benchmarks lay them.
int64_t programDabs(double radius, bool singlePixelSpacing) {
    KivGPUContext::useContext();
    const auto brush = TestBrush::brush(float(2 * radius), 1.0f);
    KivPaintStroke::resetCache();
    KivStrokeReplay replay(brush, 1, 2);
    replay.forceSinglePixelSpacing = singlePixelSpacing;
    replay.forceSingleJitterCount = singlePixelSpacing;
    int64_t dabs = 0;
    replay.replay(benchRecording(), [&](KivStrokeReplay::Dabs& made) { dabs += int64_t(made.size()); });
    brush->stamp()->cleanup();
    return dabs;
}

// The reference for the painting benchmarks (StrokeDrawableBench.cpp), run in
// a process of its own so that nothing the program leaves behind (workers,
// memory being returned) runs beside it: libmypaint painting the 30-second
// recording with the same tip as the program's brush of the radius, warmed by
// one untimed pass and then timed over the passes as the program's are.
// Second argument: 0 paints dry, a dab every half radius as the program's
// brush does; 1 smudges and 2 lays wet paint (libmypaint's smudge setting at
// 1 and at 0.5), a dab every pixel as the program's smudge and wet paint
// benchmarks do. Reports libmypaint's dabs per pass ("dabs") beside the
// program's for the same tip and spacing ("program_dabs"), wall and processor
// time (one thread), the page faults a pass and the per-sample times; the
// program's spacing ("spacing_px") and libmypaint's that lays as many dabs
// ("libmypaint_spacing_px").
void BM_LibmypaintRecording(benchmark::State& state) {
    const double radius = double(state.range(0));
    const int64_t kind = state.range(1);
    const bool singlePixel = kind != 0;
    (void)benchRecording();
    const int64_t wanted = programDabs(radius, singlePixel);
    state.counters["program_dabs"] = double(wanted);
    const double spacing = singlePixel ? 1.0 / radius : 0.5;
    state.counters["spacing_px"] = spacing * radius;
    LibmypaintPainter painter(radius, spacing, kind == 0 ? 0.0f : kind == 1 ? 1.0f : 0.5f);
    // At the same nominal spacing libmypaint lays about a tenth more dabs
    // along the recording than the program (it measures the way between the
    // pen's samples otherwise): untimed passes, which warm it too, set the
    // spacing that lays as many as the program, each correcting the last.
    std::vector<double> samples, warmSamples;
    double calibrated = spacing;
    for (int pass = 0; pass < 3; ++pass) {
        const int64_t laid = painter.paint(warmSamples);
        if (laid <= 0 || wanted <= 0) break;
        calibrated *= double(laid) / double(wanted);
        painter.setSpacing(calibrated);
    }
    state.counters["libmypaint_spacing_px"] = calibrated * radius;
    (void)painter.paint(warmSamples);
    int64_t dabs = 0;
    double wallSeconds = 0, cpuSeconds = 0;
    int64_t faults = 0;
    for (auto _ : state) {
        const double cpuStart = processCPUSeconds();
        const int64_t faultsStart = processPageFaults();
        const auto start = std::chrono::steady_clock::now();
        dabs += painter.paint(samples);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        faults += processPageFaults() - faultsStart;
        cpuSeconds += processCPUSeconds() - cpuStart;
    }
    reportDabRates(state, dabs, wallSeconds, cpuSeconds, int64_t(state.iterations()));
    state.counters["page_faults"] = double(faults) / double(state.iterations());
    reportSampleTimes(state, samples);
}
BENCHMARK(BM_LibmypaintRecording)
    ->ArgNames({"radius", "kind"})
    ->ArgsProduct({{2, 16, 64, 256}, {0}})
    ->ArgsProduct({{16, 64, 256}, {1, 2}})
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
