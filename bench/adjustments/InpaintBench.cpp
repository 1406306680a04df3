/*
 * Times KivInpaintFilter on a generated picture with an elliptical selection in the middle, once
 * for 5 % and once for 20 % of the area. The picture replaces the document's own pixels before the
 * selection is made, and both the grain and the C random generator start from fixed seeds. After a
 * measured apply the undo manager takes the step back, so a further iteration would start from the
 * unfilled layer.
 */
#include "bench/BenchReference.h"
#include "bench/adjustments/BlurBenchSupport.h"

#include "engine/adjustments/KivInpaintFilter.h"
#include "engine/document/KivSelectable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int kInpaintWidth = 4000;
constexpr int kInpaintHeight = 3000;

// A photograph's kind of content, made the same on every run: a sky that
// darkens upwards, a horizon, ground with soft blotches, and grain everywhere.
std::vector<uint8_t> photographBytes(int width, int height) {
    std::vector<uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4);
    uint32_t grain = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step that relies on unsigned wrap-around. The top four bits
            // give 0 to 15, so g runs from -8 to 7, and adding the same g to all three colours
            // makes the grain neutral.
            grain = grain * 1664525u + 1013904223u;
            const int g = int(grain >> 28) - 8;
            // For a height of 3000 the horizon waves within 40 rows of row 1200.
            const bool sky = y < height * 2 / 5 + int(40 * std::sin(x / 300.0));
            const double blotch = std::sin(x / 97.0) * std::cos(y / 71.0) + 0.5 * std::sin((x + y) / 37.0);
            // The blotch stays within ±1.5, so red on the ground runs from 10 to 130 before grain.
            // In the sky at row 1200 it is 90 + 32 = 122.
            const int r = sky ? 90 + y * 80 / height : 70 + int(40 * blotch);
            const int gr = sky ? 140 + y * 60 / height : 100 + int(35 * blotch);
            const int b = sky ? 220 - y * 40 / height : 50 + int(20 * blotch);
            uint8_t* p = bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            p[0] = uint8_t(std::clamp(r + g, 0, 255));
            p[1] = uint8_t(std::clamp(gr + g, 0, 255));
            p[2] = uint8_t(std::clamp(b + g, 0, 255));
            p[3] = 255;
        }
    return bytes;
}

// Inpaint of a centred disc covering the given share of a 4000 × 3000
// photograph-like layer, against a memcpy of the layer's bytes; also reported
// per selected pixel. Each iteration's step is undone outside the measurement.
void inpaintShare(benchmark::State& state, double share) {
    blurbench::Setup setup;
    blurbench::PictureDocument document(kInpaintWidth, kInpaintHeight);
    const auto picture = photographBytes(kInpaintWidth, kInpaintHeight);
    document.layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(
        picture.data(), 5, CGSizeMake(kInpaintWidth, kInpaintHeight), kInpaintWidth * 4, 4, CGPointZero);
    // The disc's area πr² is set equal to the share of the picture: 5 % of 12,000,000 pixels is
    // 600,000, a radius of about 437; 20 % gives about 874. Both fit within the half height of
    // 1500.
    const double radius = std::sqrt(share * kInpaintWidth * kInpaintHeight / std::numbers::pi);
    document.image->selectable()->selectEllipse(
        CGRectMake(kInpaintWidth / 2.0 - radius, kInpaintHeight / 2.0 - radius, 2 * radius, 2 * radius), true);
    // The count is taken from the selection itself, not from the requested share, so the figure
    // per pixel follows what was really selected. The returned value is used as a fraction of 1.
    const double selected =
        double(document.image->selectable()->percentOfSelectedPixels()) * kInpaintWidth * kInpaintHeight;
    std::vector<uint8_t> copy(picture.size());
    // Summed separately from the measured time, because the counter below needs the filter's total
    // in seconds.
    double seconds = 0;
    ::srandom(1);
    measureAgainstReference(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            // A new filter is made for each run, inside the timing, so its construction counts
            // too.
            auto filter = std::make_shared<KivInpaintFilter>(document.image, document.layer);
            benchmark::DoNotOptimize(filter->applyFilter());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        [&] {
            std::memcpy(copy.data(), picture.data(), picture.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] { document.image->undoManager()->undo(); });
    // Guards the division against a run without iterations or an empty selection. For example, 0.6
    // s for one iteration over 600,000 pixels reports 1000 ns.
    if (state.iterations() > 0 && selected > 0)
        state.counters["ns_per_selected_pixel"] = seconds * 1e9 / (double(state.iterations()) * selected);
}

void BM_InpaintFivePercent(benchmark::State& state) { inpaintShare(state, 0.05); }
BENCHMARK(BM_InpaintFivePercent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InpaintTwentyPercent(benchmark::State& state) { inpaintShare(state, 0.2); }
BENCHMARK(BM_InpaintTwentyPercent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
