#include "bench/BenchReference.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A stroke's tile of half floats merged over a layer's tile of bytes into a
// display tile of bytes by the Normal merge, clip after clip as a stroke's
// samples reach it: 64 square clips of the side given (34 is a sample's clip
// at radius 16) across a 512 × 512 tile. Arguments: the side; 0 merges over a
// clear layer (its one plain row of zeros), 1 over translucent stripes. The
// reference is a plain loop merging the same pixels one at a time by the same
// formula in floats.
void BM_MergeStrokeOverLayer(benchmark::State& state) {
    constexpr int kSide = 512;
    const int side = int(state.range(0));
    const bool overContent = state.range(1) != 0;
    std::vector<uint8_t> layer(std::size_t(kSide) * kSide * 4, 0), shown(layer.size()), plain(layer.size());
    std::vector<uint16_t> stroke(layer.size());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const std::size_t at = (std::size_t(y) * kSide + std::size_t(x)) * 4;
            const int stripe = x / 16;
            if (overContent)
                for (std::size_t c = 0; c < 4; ++c)
                    layer[at + c] = uint8_t(c == 3 ? 85 * (stripe % 3 + 1) : (stripe * (37 + 54 * int(c))) % 256);
            const float coverage = float((x * 7 + y * 3) % 256) / 255.0f;
            for (std::size_t c = 0; c < 3; ++c) stroke[at + c] = KivHalfFloats::narrow(0.2f + 0.3f * float(c));
            stroke[at + 3] = KivHalfFloats::narrow(coverage);
        }
    const std::vector<uint8_t> zeros(std::size_t(kSide) * 4, 0);
    const KivDabRasterizer::Target bottom =
        overContent ? KivDabRasterizer::Target{layer.data(), kSide, kSide, kSide * 4, KivPixelFormat::RGBA8}
                    : KivDabRasterizer::Target{const_cast<uint8_t*>(zeros.data()), kSide, kSide, 0,
                                               KivPixelFormat::RGBA8};
    const KivDabRasterizer::Target top{reinterpret_cast<uint8_t*>(stroke.data()), kSide, kSide, kSide * 8,
                                       KivPixelFormat::RGBAHalf};
    const KivDabRasterizer::Target output{shown.data(), kSide, kSide, kSide * 4, KivPixelFormat::RGBA8};
    KivDabRasterizer::Merge pass;
    pass.kind = KivDabRasterizer::MergeKind::Normal;
    pass.opacity = 1.0f;
    // The clips' top-left corners, spread over the tile.
    std::vector<std::pair<int, int>> corners;
    for (int i = 0; i < 64; ++i)
        corners.emplace_back((i * 97) % (kSide - side), (i * 61) % (kSide - side));
    const auto work = [&] {
        for (const auto& [x, y] : corners) KivDabRasterizer::merge(pass, bottom, top, output, x, x + side, y, y + side);
        benchmark::DoNotOptimize(shown.data());
    };
    const auto reference = [&] {
        for (const auto& [x0, y0] : corners)
            for (int y = y0; y < y0 + side; ++y)
                for (int x = x0; x < x0 + side; ++x) {
                    const std::size_t at = (std::size_t(y) * kSide + std::size_t(x)) * 4;
                    const float k = KivHalfFloats::widen(stroke[at + 3]), b3 = float(layer[at + 3]) / 255.0f;
                    const float a = b3 + (1 - b3) * k, f = a > 0 ? k / a : 0;
                    for (std::size_t c = 0; c < 3; ++c) {
                        const float b = float(layer[at + c]) / 255.0f;
                        const float v = b + (KivHalfFloats::widen(stroke[at + c]) - b) * f;
                        plain[at + c] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
                    }
                    plain[at + 3] = uint8_t(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
                }
        benchmark::DoNotOptimize(plain.data());
    };
    measureAgainstReference(state, work, reference);
    state.counters["merged_px_per_s"] =
        benchmark::Counter(double(corners.size()) * side * side, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MergeStrokeOverLayer)
    ->ArgNames({"side", "content"})
    ->ArgsProduct({{34, 64, 300}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
