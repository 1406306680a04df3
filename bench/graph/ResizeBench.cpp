/*
 * Measures resizing one large RGBA image in two ways: as a GPU draw through resizeToSize, and as a
 * per-pixel sampler loop spread over the CPU cores. Both start from the same generated source and
 * prepare source and destination before the timed loop, so only the resampling is repeated. Scales
 * arrive as whole percentages, and the storages are cleaned up after the last iteration.
 */
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivSampler.h"
#include "engine/storage/KivSamplerClassForInterpolation.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"
#include "platform/GLES.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A 4000 × 3000 RGBA buffer of varied opaque and translucent pixels, in RAM.
std::shared_ptr<KivStorage2> sourceInRAM() {
    auto storage = KivStorage2::initWithSize(CGSizeMake(kWidth, kHeight), std::nullopt, KivPixelFormat::RGBA8);
    storage->preventFromSwapping();
    storage->allocRAM();
    for (int y = 0; y < kHeight; ++y) {
        // Rows are stepped by the storage's own stride, so padding at the end of a row would do no
        // harm.
        uint8_t* row = storage->data8() + static_cast<int64_t>(y) * storage->bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x] = uint8_t(x * 7 + y);
            row[4 * x + 1] = uint8_t(x ^ y);
            row[4 * x + 2] = uint8_t(y * 3);
            // Alpha runs from 128 to 255 along the diagonals: x + y = 127 gives 255, and 128
            // starts again at 128.
            row[4 * x + 3] = uint8_t(128 + (x + y) % 128);
        }
    }
    return storage;
}

// The GPU road: the whole buffer drawn into a destination of `scale` times its
// size, nearest, bilinear, or bilinear after the area pre-blur.
void gpuResize(benchmark::State& state, bool areaMode, bool interpolation) {
    const double scale = double(state.range(0)) / 100.0;
    KivGPUContext::sharedContext()->useAsCurrentContext();
    auto source = sourceInRAM();
    source->moveToVRAM();
    // 25 percent gives 1000 × 750; the lower bound of 1 keeps a tiny scale from rounding a side to
    // 0.
    const CGSize size = CGSizeMake(std::max(1.0, std::round(kWidth * scale)), std::max(1.0, std::round(kHeight * scale)));
    auto dest = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::RGBA8);
    dest->preventFromSwapping();
    for (auto _ : state) {
        resizeToSize(*source, size, *dest, areaMode, interpolation, CGPointMake(0, 0));
        // GL calls may return before the drawing is done, so without this wait the loop would time
        // little more than handing over the commands.
        glFinish();
    }
    // Counts source pixels, 12,000,000 an iteration at every scale, whereas cpuResample counts
    // destination pixels; the two item rates do not compare directly.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    dest->cleanup();
    source->cleanup();
}

void BM_ResizeGPUNearest(benchmark::State& state) { gpuResize(state, false, false); }
void BM_ResizeGPULinear(benchmark::State& state) { gpuResize(state, false, true); }
void BM_ResizeGPUArea(benchmark::State& state) { gpuResize(state, true, true); }
BENCHMARK(BM_ResizeGPUNearest)->Arg(25)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeGPULinear)->Arg(25)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeGPUArea)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU road of the geometric operations: every destination pixel sampled with
// the interpolation's sampler and written with a writer, rows split over the cores.
void cpuResample(benchmark::State& state) {
    const int64_t interpolation = state.range(0);
    const double scale = double(state.range(1)) / 100.0;
    auto source = sourceInRAM();
    const int width = int(std::round(kWidth * scale));
    const int height = int(std::round(kHeight * scale));
    auto dest = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, KivPixelFormat::RGBA8);
    dest->preventFromSwapping();
    dest->allocRAM();
    auto sampler = KivSamplerClassForInterpolation(interpolation).initWithStorage(*source);
    sampler->setEdgeMode(2);
    // The writer's class stays the same for every interpolation, so the runs differ only in how
    // the source is sampled.
    auto writer = KivSamplerClassForInterpolation(1).initWithStorage(*dest);
    // At least 1, since a count of 0 would leave the row loop without a worker or a step.
    const std::size_t cores = std::size_t(std::max(1, KivStorageManager::sharedInstance().cpuCores()));
    for (auto _ : state) {
        dispatchApply(cores, [&](std::size_t core) {
            // With 4 cores, core 1 takes rows 1, 5, 9 and so on. No two cores write the same row,
            // but all share one sampler and one writer, whose calls must therefore bear running at
            // the same time.
            for (int y = int(core); y < height; y += int(cores)) {
                // Pixel centres are mapped back to the source: at scale 0.5, x = 0 samples at 1.0,
                // the border between source columns 0 and 1.
                for (int x = 0; x < width; ++x)
                    writer->storePixel(sampler->sampleAt((x + 0.5) / scale, (y + 0.5) / scale), x, y);
            }
        });
        benchmark::DoNotOptimize(dest->data8());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    dest->cleanup();
    source->cleanup();
}
BENCHMARK(cpuResample)
    ->Name("BM_ResampleCPU")
    ->ArgNames({"interpolation", "percent"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {50}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
