#include "bench/BenchReference.h"
#include "bench/brush/SampleTimes.h"

#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/storage/KivStorageManager.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kSelectionMaskFiltersWidth = 4096;
constexpr int kSelectionMaskFiltersHeight = 3072;

// The selection of the document benchmarks: an ellipse in (500, 400, 3000, 2200)
// with a one-pixel soft rim.
std::vector<uint8_t> ellipseMask() {
    std::vector<uint8_t> pixels(size_t(kSelectionMaskFiltersWidth) * kSelectionMaskFiltersHeight, 0);
    const double cx = 2000, cy = 1500, rx = 1500, ry = 1100;
    for (int y = 0; y < kSelectionMaskFiltersHeight; ++y)
        for (int x = 0; x < kSelectionMaskFiltersWidth; ++x) {
            const double d = std::hypot((x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry);
            const double coverage = std::clamp((1 - d) * std::min(rx, ry) + 0.5, 0.0, 1.0);
            pixels[size_t(y) * kSelectionMaskFiltersWidth + size_t(x)] = uint8_t(std::lround(255 * coverage));
        }
    return pixels;
}

// The mask loops alone, without the command around them (the tiles locked into
// RAM and the undo copy), on the worker pool, against the least a pass over the
// mask does: its bytes copied twice on one thread. Each iteration starts from
// the ellipse again, outside the measurement. The processor time of the whole
// process goes beside each one's wall time ("cpu_ms", "reference_cpu_ms"): on
// a busy machine the pool's threads wait for processors, which the wall time
// counts and the processor time does not.
void runOnMask(benchmark::State& state, const std::function<void(const KivMaskPlane&)>& pass) {
    KivStorageManager::sharedInstance().setCpuCores(
        KivStorageManager::cpuCoresForProcessorCount(QThread::idealThreadCount()));
    static const std::vector<uint8_t> source = ellipseMask();
    std::vector<uint8_t> pixels = source, a(source.size(), 1), b(source.size());
    const KivMaskPlane plane{pixels.data(), kSelectionMaskFiltersWidth, kSelectionMaskFiltersHeight,
                             kSelectionMaskFiltersWidth};
    double passCPU = 0, referenceCPU = 0;
    measureAgainstReference(
        state,
        [&] {
            const double start = processCPUSeconds();
            pass(plane);
            passCPU += processCPUSeconds() - start;
        },
        [&] {
            const double start = processCPUSeconds();
            std::memcpy(b.data(), a.data(), a.size());
            std::memcpy(a.data(), b.data(), b.size());
            benchmark::DoNotOptimize(a.data());
            referenceCPU += processCPUSeconds() - start;
        },
        [&] { std::memcpy(pixels.data(), source.data(), source.size()); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    if (state.iterations() > 0) {
        state.counters["cpu_ms"] = 1000.0 * passCPU / double(state.iterations());
        state.counters["reference_cpu_ms"] = 1000.0 * referenceCPU / double(state.iterations());
    }
}

void BM_MaskInvert(benchmark::State& state) { runOnMask(state, [](const KivMaskPlane& plane) { KivInvertMask(plane); }); }
BENCHMARK(BM_MaskInvert)->UseManualTime()->Unit(benchmark::kMillisecond);

// The distance passes at the radius: expand, contract and border.
void BM_MaskDistance(benchmark::State& state) {
    const auto radius = static_cast<int32_t>(state.range(0));
    const auto position = static_cast<KivMaskDistance>(state.range(1));
    runOnMask(state, [&](const KivMaskPlane& plane) { KivDistanceMask(plane, radius, position); });
}
BENCHMARK(BM_MaskDistance)
    ->ArgNames({"radius", "position"})
    ->Args({10, int(KivMaskDistance::Outside)})
    ->Args({10, int(KivMaskDistance::Inside)})
    ->Args({10, int(KivMaskDistance::Centre)})
    ->Args({100, int(KivMaskDistance::Outside)})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Smooth: a contract and an expand by the radius.
void BM_MaskSmooth(benchmark::State& state) {
    const auto radius = static_cast<int32_t>(state.range(0));
    runOnMask(state, [&](const KivMaskPlane& plane) { KivSmoothMask(plane, radius); });
}
BENCHMARK(BM_MaskSmooth)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Feathering: the Gaussian of the radius, zeros beyond the mask.
void BM_MaskFeather(benchmark::State& state) {
    const auto radius = static_cast<int32_t>(state.range(0));
    runOnMask(state, [&](const KivMaskPlane& plane) { KivBlurMask(plane, radius, false); });
}
BENCHMARK(BM_MaskFeather)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
