/*
 * Times applyFilter of two filters on a 4096 × 3072 document, each against a hand-written
 * equivalent on the same size. The equivalent blurs with a separable Gaussian and then runs one
 * per-pixel step that reads the blur's buffers and writes a separate output, so run() has to come
 * before the step. Documents, filters, kernels and buffers are built before measuring, which
 * leaves only the filter call and the blur with its step inside the two measured lambdas.
 */
#include "bench/BenchReference.h"
#include "bench/adjustments/BlurBenchSupport.h"

#include "engine/adjustments/KivEdgeDetectFilter.h"
#include "engine/adjustments/KivUnsharpMaskFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kSharpenFiltersWidth = 4096;
constexpr int kSharpenFiltersHeight = 3072;

using blurbench::onThreads;
using blurbench::gaussianKernel;
using blurbench::Setup;

// The reference's per-pixel step after its blur: each byte pushed from the
// blur by its difference (the unsharp mask at 100 %), on eight threads.
void unsharpStep(blurbench::SeparableReference& blur, std::vector<uint8_t>& out) {
    const std::size_t row = std::size_t(kSharpenFiltersWidth) * 4;
    onThreads(kSharpenFiltersHeight, [&](int y) {
        // Each call writes only the bytes of its own row, so the threads share no output and need
        // no lock.
        const std::size_t from = std::size_t(y) * row;
        // Runs over all four bytes of a pixel, so alpha is sharpened like the colours. Source 200
        // over blur 150 gives 250; over blur 100 it gives 300, which the clamp holds at 255.
        for (std::size_t k = from; k < from + row; ++k)
            out[k] = uint8_t(std::clamp(2 * int(blur.source[k]) - int(blur.result[k]), 0, 255));
    });
    benchmark::DoNotOptimize(out.data());
}

// The reference's per-pixel step after its blur: the strongest luminance
// difference of opposite neighbours, on eight threads.
void gradientStep(blurbench::SeparableReference& blur, std::vector<uint8_t>& out) {
    // Coordinates are clamped, so a neighbour beyond the border reads the border pixel: x = -1
    // reads column 0.
    const auto lum = [&](int x, int y) {
        const uint8_t* p =
            blur.result.data() + (std::size_t(std::clamp(y, 0, kSharpenFiltersHeight - 1)) * kSharpenFiltersWidth +
                                  std::size_t(std::clamp(x, 0, kSharpenFiltersWidth - 1))) *
                                     4;
        // The weights add up to 1, which keeps the luminance in 0…255.
        return 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
    };
    onThreads(kSharpenFiltersHeight, [&](int y) {
        for (int x = 0; x < kSharpenFiltersWidth; ++x) {
            // A difference of 51 already gives g = 1, and 255 gives 5, hence the clamp below.
            const float g = std::max({std::abs(lum(x - 1, y) - lum(x + 1, y)), std::abs(lum(x, y - 1) - lum(x, y + 1)),
                                      std::abs(lum(x - 1, y - 1) - lum(x + 1, y + 1)),
                                      std::abs(lum(x + 1, y - 1) - lum(x - 1, y + 1))}) * 5 / 255;
            uint8_t* to = out.data() + (std::size_t(y) * kSharpenFiltersWidth + std::size_t(x)) * 4;
            // Inverted, so flat areas come out white and strong edges black. Adding 0.5 makes the
            // truncating cast round to nearest.
            to[0] = to[1] = to[2] = uint8_t(std::clamp(1 - g, 0.0f, 1.0f) * 255 + 0.5f);
            // Alpha comes from the blurred picture, not from the source.
            to[3] = blur.result[(std::size_t(y) * kSharpenFiltersWidth + std::size_t(x)) * 4 + 3];
        }
    });
    benchmark::DoNotOptimize(out.data());
}

// The tiled apply of Unsharp Mask at the radius over a 4096 × 3072 layer
// against a plain separable blur plus the per-pixel step.
void BM_UnsharpMaskApply(benchmark::State& state) {
    Setup setup;
    const auto radius = float(state.range(0));
    blurbench::PictureDocument document(kSharpenFiltersWidth, kSharpenFiltersHeight);
    const auto filter = std::make_shared<KivUnsharpMaskFilter>(document.image, document.layer);
    filter->setRadius(radius);
    // The kernel takes the filter's own radius, so the reference's work grows with the benchmark's
    // argument too.
    blurbench::SeparableReference reference(kSharpenFiltersWidth, kSharpenFiltersHeight, gaussianKernel(radius));
    std::vector<uint8_t> out(reference.source.size());
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); },
                            [&] {
                                reference.run();
                                unsharpStep(reference, out);
                            });
}
BENCHMARK(BM_UnsharpMaskApply)->Arg(2)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The tiled apply of Edge Detect with blur radius 10 against the same.
void BM_EdgeDetectApply(benchmark::State& state) {
    Setup setup;
    blurbench::PictureDocument document(kSharpenFiltersWidth, kSharpenFiltersHeight);
    const auto filter = std::make_shared<KivEdgeDetectFilter>(document.image, document.layer);
    filter->setBlurRadius(10);
    blurbench::SeparableReference reference(kSharpenFiltersWidth, kSharpenFiltersHeight, gaussianKernel(10));
    std::vector<uint8_t> out(reference.source.size());
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); },
                            [&] {
                                reference.run();
                                gradientStep(reference, out);
                            });
}
BENCHMARK(BM_EdgeDetectApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
