/*
 * Times seven distortion and pixel filters on a 4000 × 3000 layer. Twirl, pinch and polar
 * coordinates go through applyAgainstReference, which pairs the filter with a loop that asks a
 * mapping function where each result pixel reads from and interpolates there. The other four go
 * through applyAgainstCopy, where the reference is a single memcpy, so their ratio tells how many
 * plain copies the filter costs. The mapping functions repeat the filters' geometry by hand and
 * take the picture size from the constants below, so they fit only a reference of that size.
 */
#include "bench/BenchReference.h"
#include "bench/adjustments/BlurBenchSupport.h"

#include "engine/adjustments/KivAddNoiseFilter.h"
#include "engine/adjustments/KivDiffuseFilter.h"
#include "engine/adjustments/KivOffsetFilter.h"
#include "engine/adjustments/KivPinchFilter.h"
#include "engine/adjustments/KivPixelizeFilter.h"
#include "engine/adjustments/KivPolarCoordinatesFilter.h"
#include "engine/adjustments/KivTwirlFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int kDistortFiltersWidth = 4000;
constexpr int kDistortFiltersHeight = 3000;

// The least an inverse-mapping distortion does: per pixel the place it reads,
// then a bilinear read in premultiplied alpha, clamped at the edges, on eight
// threads.
struct InverseMappingReference {
    using Mapping = std::function<void(double& x, double& y)>;

    // The mapping is called from eight threads at once, so it must not change shared state.
    InverseMappingReference(int width, int height, Mapping mapping)
        : width(width), height(height), mapping(std::move(mapping)), source(blurbench::pictureBytes(width, height)),
          result(source.size()) {}

    void run() {
        blurbench::onThreads(height, [&](int y) {
            uint8_t* to = result.data() + std::size_t(y) * std::size_t(width) * 4;
            for (int x = 0; x < width; ++x, to += 4) {
                double sx = x + 0.5, sy = y + 0.5;
                // Replaces the result pixel's centre with the point to read, in the same
                // coordinates.
                mapping(sx, sy);
                const double qx = sx - 0.5, qy = sy - 0.5;
                const double fx = std::floor(qx), fy = std::floor(qy);
                const double dx = qx - fx, dy = qy - fy;
                double sum[4] = {0, 0, 0, 0};
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        const int px = std::clamp(int(fx) + i, 0, width - 1), py = std::clamp(int(fy) + j, 0, height - 1);
                        const uint8_t* p = source.data() + (std::size_t(py) * std::size_t(width) + std::size_t(px)) * 4;
                        // Weighting by alpha keeps transparent neighbours from tinting the colour.
                        // Halfway between red 200 at alpha 255 and red 0 at alpha 0, the red sum
                        // is 25500 and the alpha sum 127.5, which gives red 200 again, at alpha
                        // 128.
                        const double w = (i ? dx : 1 - dx) * (j ? dy : 1 - dy) * p[3];
                        for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                        sum[3] += w;
                    }
                for (int c = 0; c < 3; ++c) to[c] = uint8_t(sum[3] > 0 ? sum[c] / sum[3] + 0.5 : 0);
                to[3] = uint8_t(sum[3] + 0.5);
            }
        });
        benchmark::DoNotOptimize(result.data());
    }

    int width, height;
    Mapping mapping;
    std::vector<uint8_t> source;
    std::vector<uint8_t> result;
};

// The elliptical area inscribed in the picture, in its half-axes.
void inArea(double& x, double& y, const std::function<bool(double&, double&)>& map) {
    const double ax = kDistortFiltersWidth / 2.0, ay = kDistortFiltersHeight / 2.0;
    double nx = (x - ax) / ax, ny = (y - ay) / ay;
    // On false, x and y stay as they were, so the pixel reads itself.
    if (!map(nx, ny)) return;
    x = ax + nx * ax;
    y = ay + ny * ay;
}

void twirlMapping(double& x, double& y) {
    inArea(x, y, [](double& nx, double& ny) {
        // m is 1 at the centre and 0 on the rim, and the turn is π·m²: half a turn at the centre,
        // 45° halfway out and none at the rim, where it meets the untouched surroundings.
        const double m = 1 - std::hypot(nx, ny);
        if (m < 0) return false;
        const double b = std::numbers::pi * m * m, c = std::cos(b), s = std::sin(b);
        // Kept aside because the next line still needs the old nx.
        const double turned = c * nx + s * ny;
        ny = -s * nx + c * ny;
        nx = turned;
        return true;
    });
}

void pinchMapping(double& x, double& y) {
    inArea(x, y, [](double& nx, double& ny) {
        const double d = std::hypot(nx, ny);
        // The centre stays in place and returns true early, since the power below would be
        // infinite at 0 and the product not a number.
        if (d >= 1 || d == 0) return d < 1;
        // Reads from farther out, which shrinks the content towards the centre. At d = 0.5 the
        // factor is about 1.19, so the read is at about 0.59. It falls to 1 at the rim, and the
        // point read stays inside the ellipse.
        const double f = std::pow(std::sin(std::numbers::pi / 2 * d), -0.5);
        nx *= f;
        ny *= f;
        return true;
    });
}

void polarMapping(double& x, double& y) {
    const double hw = kDistortFiltersWidth / 2.0, hh = kDistortFiltersHeight / 2.0, k = hw / hh;
    // Dividing by k squeezes the width to the height's scale, so equal radii form ellipses in the
    // picture. X grows to the left and Y upwards, so theta starts at the top and runs
    // counterclockwise. The pixel (1000, 1499) gives X ≈ 750 and theta ≈ π/2, and reads near
    // (1000, 1499).
    const double X = (hw - std::floor(x) - 0.5) / k, Y = hh - std::floor(y) - 0.5;
    double theta = std::atan2(X, Y);
    if (theta < 0) theta += 2 * std::numbers::pi;
    x = theta * kDistortFiltersWidth / (2 * std::numbers::pi);
    // Corner pixels lie farther out than hh and get a y beyond the height; run() clamps them to
    // the last row.
    y = std::hypot(X, Y) * kDistortFiltersHeight / hh;
}

template <class Filter>
void applyAgainstReference(benchmark::State& state, InverseMappingReference::Mapping mapping) {
    blurbench::Setup setup;
    blurbench::PictureDocument document(kDistortFiltersWidth, kDistortFiltersHeight);
    // The filter keeps the settings it starts with, so the mapping has to describe exactly those.
    const auto filter = std::make_shared<Filter>(document.image, document.layer);
    InverseMappingReference reference(kDistortFiltersWidth, kDistortFiltersHeight, std::move(mapping));
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); }, [&] { reference.run(); });
}

// Twirl at 180° and Pinch at 50 % over the ellipse inscribed in a 4000 × 3000
// layer, applied tile by tile, against the plain inverse-mapping loop.
void BM_TwirlApply(benchmark::State& state) { applyAgainstReference<KivTwirlFilter>(state, twirlMapping); }
BENCHMARK(BM_TwirlApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PinchApply(benchmark::State& state) { applyAgainstReference<KivPinchFilter>(state, pinchMapping); }
BENCHMARK(BM_PinchApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Rectangular to polar over the whole layer in one piece (at most three
// workers) against the same loop on eight threads.
void BM_PolarCoordinatesApply(benchmark::State& state) {
    applyAgainstReference<KivPolarCoordinatesFilter>(state, polarMapping);
}
BENCHMARK(BM_PolarCoordinatesApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Pixelize at 20 and Offset by (10, 0) over a 4000 × 3000 layer, applied tile
// by tile, against a memcpy of the same bytes.
template <class Filter>
void applyAgainstCopy(benchmark::State& state, const std::function<void(Filter&)>& set) {
    blurbench::Setup setup;
    blurbench::PictureDocument document(kDistortFiltersWidth, kDistortFiltersHeight);
    const auto filter = std::make_shared<Filter>(document.image, document.layer);
    set(*filter);
    const std::vector<uint8_t> source = blurbench::pictureBytes(kDistortFiltersWidth, kDistortFiltersHeight);
    // Allocated and zeroed before the timing, so the reference measures only the copying of
    // 48,000,000 bytes.
    std::vector<uint8_t> copy(source.size());
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); },
        [&] {
            std::memcpy(copy.data(), source.data(), source.size());
            benchmark::DoNotOptimize(copy.data());
        });
}

void BM_PixelizeApply(benchmark::State& state) {
    applyAgainstCopy<KivPixelizeFilter>(state, [](KivPixelizeFilter& f) { f.setSize(20); });
}
BENCHMARK(BM_PixelizeApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OffsetApply(benchmark::State& state) {
    // Only the horizontal offset is set; the vertical one stays at the filter's initial value.
    applyAgainstCopy<KivOffsetFilter>(state, [](KivOffsetFilter& f) { f.setOffsetX(10); });
}
BENCHMARK(BM_OffsetApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Add Noise at its default 20 % and Diffuse at 10 pixels, likewise.
void BM_AddNoiseApply(benchmark::State& state) {
    applyAgainstCopy<KivAddNoiseFilter>(state, [](KivAddNoiseFilter&) {});
}
BENCHMARK(BM_AddNoiseApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DiffuseApply(benchmark::State& state) {
    applyAgainstCopy<KivDiffuseFilter>(state, [](KivDiffuseFilter& f) { f.setAmount(10); });
}
BENCHMARK(BM_DiffuseApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
