#include "bench/BenchReference.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kDabRasterTile = 512;

// A soft round tip of the diameter as the stroke renders it: half floats in 0…1.
std::vector<uint16_t> roundTip(int side) {
    std::vector<uint16_t> texels(std::size_t(side) * std::size_t(side));
    const float r = float(side) / 2.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
            texels[std::size_t(y) * std::size_t(side) + std::size_t(x)] =
                KivHalfFloats::narrow(std::clamp((r - d) / (0.5f * r), 0.0f, 1.0f));
        }
    return texels;
}

// The dabs' places: a loop around the tile's middle at one-tenth-radius spacing.
std::vector<std::pair<double, double>> dabPlaces(double radius) {
    std::vector<std::pair<double, double>> places;
    const double loop = kDabRasterTile / 2.0 - radius;
    for (double angle = 0; angle < 2 * M_PI; angle += std::max(0.1 * radius, 1.0) / loop)
        places.emplace_back(kDabRasterTile / 2.0 + 0.37 + loop * std::cos(angle),
                            kDabRasterTile / 2.0 + 0.61 + loop * std::sin(angle));
    return places;
}

// Round dabs of the radius laid one by one into one half-float RGBA tile kept
// in RAM by the CPU loops, on the calling thread, as a stroke lays them (the
// colour built up with the alpha): the dab loops alone, without the stroke
// around them. The reference is a plain loop laying the same discs'
// coverage into one float channel.
void BM_LayDabsIntoTile(benchmark::State& state) {
    const double radius = double(state.range(0));
    const int side = int(2 * radius);
    const std::vector<uint16_t> tip = roundTip(side);
    std::vector<uint16_t> tile(std::size_t(kDabRasterTile) * kDabRasterTile * 4, 0);
    std::vector<float> plain(std::size_t(kDabRasterTile) * kDabRasterTile, 0.0f);
    const auto places = dabPlaces(radius);
    KivDabRasterizer::Dab dab;
    dab.tip = {reinterpret_cast<const uint8_t*>(tip.data()), side, side, side * 2, 2, false, true};
    dab.acrossX = dab.downY = 2 * radius;
    // As the stroke lays its dabs: the framebuffer-reading build-up, with the colour.
    dab.accumulation = KivDabRasterizer::Accumulation::MonoNudged;
    dab.applyColour = true;
    dab.colour[0] = 0.8f;
    dab.colour[1] = 0.3f;
    dab.colour[2] = 0.1f;
    dab.flow = 0.3f;
    const KivDabRasterizer::Target target{reinterpret_cast<uint8_t*>(tile.data()), kDabRasterTile, kDabRasterTile,
                                          kDabRasterTile * 8, KivPixelFormat::RGBAHalf};
    const auto work = [&] {
        for (const auto& [x, y] : places) {
            dab.originX = x - radius;
            dab.originY = y - radius;
            KivDabRasterizer::lay(dab, target, 0, kDabRasterTile);
        }
        benchmark::DoNotOptimize(tile.data());
    };
    const auto reference = [&] {
        for (const auto& [cx, cy] : places) {
            const int x0 = std::max(0, int(cx - radius)), x1 = std::min(kDabRasterTile, int(std::ceil(cx + radius)));
            const int y0 = std::max(0, int(cy - radius)), y1 = std::min(kDabRasterTile, int(std::ceil(cy + radius)));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const double t = std::clamp(radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0);
                    float& a = plain[std::size_t(y) * kDabRasterTile + std::size_t(x)];
                    a = float(a + (1 - a) * 0.3 * t);
                }
        }
        benchmark::DoNotOptimize(plain.data());
    };
    measureAgainstReference(state, work, reference);
    state.counters["dabs_per_s"] =
        benchmark::Counter(double(places.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayDabsIntoTile)->Arg(2)->Arg(16)->Arg(64)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
