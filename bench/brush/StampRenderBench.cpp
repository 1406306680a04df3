#include "engine/brush/KivCircleStamp.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Renders a circle tip of the diameter (hardness 0.5, so most pixels fall in the
// falloff band) into its half-float storage, the work a tip change costs.
void BM_RenderCircleTip(benchmark::State& state) {
    KivGPUContext::useContext();
    const auto stamp = KivCircleStamp::stamp();
    stamp->properties()->setFloat(0.5f, QStringLiteral("hardness"));
    stamp->properties()->setFloat(float(state.range(0)), QStringLiteral("diameter"));
    int64_t pixels = 0;
    for (auto _ : state) {
        stamp->render();
        const auto storage = stamp->storage();
        pixels += int64_t(storage->width()) * storage->height();
        stamp->invalidate();
    }
    state.SetItemsProcessed(pixels);
    stamp->cleanup();
}
BENCHMARK(BM_RenderCircleTip)->Arg(16)->Arg(256)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lower bound in the same binary: one plain loop over the same pixels that
// measures each one's distance and stores a hard-edged half, single-threaded.
void BM_RenderCircleTipPlainLoop(benchmark::State& state) {
    const int side = int(state.range(0) * 1.33) | 1;
    std::vector<uint16_t> halves(std::size_t(side) * side);
    const float c = side / 2.0f;
    const float r = state.range(0) / 2.0f;
    for (auto _ : state) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float dx = x + 0.5f - c, dy = y + 0.5f - c;
                halves[std::size_t(y) * side + x] = KivPixelTools::floatToHalf(std::sqrt(dx * dx + dy * dy) < r);
            }
        benchmark::DoNotOptimize(halves.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_RenderCircleTipPlainLoop)->Arg(16)->Arg(256)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
