/*
 * Times the apply of three blur filters against plain loops that run over the same generated
 * picture on eight threads. Each benchmark function builds the setup, a document, a filter and a
 * reference, then passes the two calls to measureAgainstReference, which runs the filter first and
 * the reference second. The box blur uses the shared separable loop with weights from boxKernel.
 * Surface and motion blur have reference structs of their own, whose constructors allocate
 * everything and whose run() premultiplies the source and fills the result row by row. Filter and
 * reference must be given matching settings, or the ratio compares different work.
 */
#include "bench/BenchReference.h"
#include "bench/adjustments/BlurBenchSupport.h"

#include "engine/adjustments/KivBoxBlurFilter.h"
#include "engine/adjustments/KivMotionBlurFilter.h"
#include "engine/adjustments/KivSurfaceBlurFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;

// The box's weights over its divider: full ones, the outermost what is left of the radius.
std::vector<float> boxKernel(double radius) {
    // The kernel holds the centre and k taps for one side, and the weights come to 1 once each
    // side tap is counted twice. Radius 2.5 gives k = 3 and a divider of 6: weights 1/6, 1/6, 1/6
    // and 0.5/6, so 1/6 + 2 × 2.5/6 = 1. For a whole radius the last weight equals the others.
    const int k = int(std::ceil(radius));
    std::vector<float> kernel(std::size_t(k) + 1, float(1 / (2 * radius + 1)));
    kernel.back() = float((radius - (k - 1)) / (2 * radius + 1));
    return kernel;
}

// The least the surface blur does: the same (2r + 1)² taps per pixel on the
// premultiplied floats, with the same weights, on eight threads.
struct SurfaceReference {
    SurfaceReference(int width, int height, int radius, int threshold)
        : width(width), height(height), radius(radius), threshold(threshold),
          source(blurbench::pictureBytes(width, height)), plane(source.size()), result(source.size()) {}

    void run() {
        const std::size_t row = std::size_t(width) * 4;
        blurbench::premultiply(source, plane, width, height);
        const float t = threshold / 255.0f;
        // Scales an RGB distance in bytes so that black to white is 1, the same scale as t. With a
        // threshold of 51, t is 0.2, and a pixel differing by 51 in all three channels lies
        // exactly 0.2 away and gets weight 0.
        const float toDistance = 1.0f / (255.0f * std::sqrt(3.0f));
        blurbench::onThreads(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* c0 = source.data() + std::size_t(y) * row + std::size_t(x) * 4;
                float colour[4] = {0, 0, 0, 0};
                float colourWeights = 0, alpha = 0, alphaWeights = 0;
                for (int j = -radius; j <= radius; ++j) {
                    // Taps beyond the picture read the nearest edge pixel, so border pixels also
                    // take the full (2r + 1)² taps.
                    const std::size_t at = std::size_t(std::clamp(y + j, 0, height - 1)) * row;
                    for (int i = -radius; i <= radius; ++i) {
                        const std::size_t p = at + std::size_t(std::clamp(x + i, 0, width - 1)) * 4;
                        const uint8_t* q = source.data() + p;
                        const float dr = float(q[0] - c0[0]), dg = float(q[1] - c0[1]), db = float(q[2] - c0[2]);
                        const float wc = std::max(t - std::sqrt(dr * dr + dg * dg + db * db) * toDistance, 0.0f);
                        const float wa = std::max(t - std::abs(float(q[3] - c0[3])) / 255.0f, 0.0f);
                        // Differences are taken between straight bytes, but the sum is of
                        // premultiplied floats. Alpha is summed here with the colour weights too,
                        // because writeStraight needs that alpha to divide the colour by.
                        for (int c = 0; c < 4; ++c) colour[c] += plane[p + std::size_t(c)] * wc;
                        colourWeights += wc;
                        alpha += plane[p + 3] * wa;
                        alphaWeights += wa;
                    }
                }
                // The centre tap has distance 0 and weighs t, so the weights can only add up to
                // zero when the threshold is 0; the pixel then becomes transparent black.
                for (float& c : colour) c = colourWeights > 0 ? c / colourWeights : 0;
                uint8_t* to = result.data() + std::size_t(y) * row + std::size_t(x) * 4;
                blurbench::writeStraight(colour, to);
                // Has to follow writeStraight, which also writes a fourth byte from the
                // colour-weighted alpha. This replaces it with the alpha averaged by its own
                // weights.
                to[3] = uint8_t(std::clamp(alphaWeights > 0 ? alpha / alphaWeights : 0.0f, 0.0f, 1.0f) * 255 + 0.5f);
            }
        });
        benchmark::DoNotOptimize(result.data());
    }

    int width, height, radius, threshold;
    // Declared before plane and result, which are sized from it in the constructor.
    std::vector<uint8_t> source;
    std::vector<float> plane;
    std::vector<uint8_t> result;
};

// The least the motion blur does: the same bilinear taps along the streak per
// pixel on the premultiplied floats, on eight threads.
struct MotionReference {
    // The angle is in radians, and (ux, uy) is a unit step along the streak: angle 0 gives (0, 1),
    // straight along y, and 30° gives about (-0.5, 0.87). n is the streak's reach to either side.
    MotionReference(int width, int height, double radius, double angle)
        : width(width), height(height), n(float(radius / 2)), ux(float(std::sin(-angle))), uy(float(std::cos(-angle))),
          source(blurbench::pictureBytes(width, height)), plane(source.size()), result(source.size()) {}

    void sample(float px, float py, float weight, float* sum) const {
        // Pixel centres lie at half coordinates. For px = 10.75, qx is 10.25, so columns 10 and 11
        // are mixed with dx = 0.25. Each index is clamped by itself, so a point outside the
        // picture reads the edge pixel twice.
        const float qx = px - 0.5f, qy = py - 0.5f;
        const float fx = std::floor(qx), fy = std::floor(qy);
        const float dx = qx - fx, dy = qy - fy;
        const int x0 = std::clamp(int(fx), 0, width - 1), x1 = std::clamp(int(fx) + 1, 0, width - 1);
        const int y0 = std::clamp(int(fy), 0, height - 1), y1 = std::clamp(int(fy) + 1, 0, height - 1);
        const float* p00 = plane.data() + (std::size_t(y0) * std::size_t(width) + std::size_t(x0)) * 4;
        const float* p10 = plane.data() + (std::size_t(y0) * std::size_t(width) + std::size_t(x1)) * 4;
        const float* p01 = plane.data() + (std::size_t(y1) * std::size_t(width) + std::size_t(x0)) * 4;
        const float* p11 = plane.data() + (std::size_t(y1) * std::size_t(width) + std::size_t(x1)) * 4;
        for (int c = 0; c < 4; ++c) {
            const float top = p00[c] + dx * (p10[c] - p00[c]);
            const float bottom = p01[c] + dx * (p11[c] - p01[c]);
            sum[c] += weight * (top + dy * (bottom - top));
        }
    }

    void run() {
        blurbench::premultiply(source, plane, width, height);
        blurbench::onThreads(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const float* own = plane.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                float sum[4] = {own[0], own[1], own[2], own[3]};
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                // A fractional reach ends in a partial tap. With n = 2.5, i runs over 1, 2 and 3
                // with weights 1, 1 and 0.5 on each side, which with the pixel itself makes 6, the
                // divider 2n + 1. With n = 50 there are 50 full taps per side and no partial one.
                for (int i = 1; float(i) < n + 1; ++i) {
                    const float w = float(i) > n ? 1.0f - (float(i) - n) : 1.0f;
                    sample(cx + float(i) * ux, cy + float(i) * uy, w, sum);
                    sample(cx - float(i) * ux, cy - float(i) * uy, w, sum);
                }
                for (float& c : sum) c /= 2 * n + 1;
                blurbench::writeStraight(sum, result.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4);
            }
        });
        benchmark::DoNotOptimize(result.data());
    }

    int width, height;
    float n, ux, uy;
    std::vector<uint8_t> source;
    std::vector<float> plane;
    std::vector<uint8_t> result;
};

// The tiled apply of Box Blur over a 4096 × 3072 layer (radius 20, 50 and 100)
// against the plain separable box loop.
void BM_BoxBlurApply(benchmark::State& state) {
    // Declared first so that it is destroyed last: the document is cleaned up before the shared
    // storage manager is reset.
    blurbench::Setup setup;
    blurbench::PictureDocument document(kWidth, kHeight);
    const double radius = double(state.range(0));
    const auto filter = std::make_shared<KivBoxBlurFilter>(document.image, document.layer);
    filter->setRadius(radius);
    blurbench::SeparableReference reference(kWidth, kHeight, boxKernel(radius));
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); }, [&] { reference.run(); });
}
// measureAgainstReference reports its own time for each iteration, which counts only with
// UseManualTime. One iteration per run means that each radius is applied once, to a newly built
// document.
BENCHMARK(BM_BoxBlurApply)->Arg(20)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The tiled apply of Surface Blur radius 15 (every one of the 31 × 31 offsets)
// against the plain loop of the same taps.
void BM_SurfaceBlurApply(benchmark::State& state) {
    blurbench::Setup setup;
    blurbench::PictureDocument document(kWidth, kHeight);
    const auto filter = std::make_shared<KivSurfaceBlurFilter>(document.image, document.layer);
    // No setting is changed on the filter, so the radius and threshold given here have to stay
    // equal to the ones it starts with.
    SurfaceReference reference(kWidth, kHeight, 15, KivSurfaceBlurFilter::kDefaultThreshold);
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); }, [&] { reference.run(); });
}
BENCHMARK(BM_SurfaceBlurApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The tiled apply of Motion Blur radius 100 at 30° against the plain loop of
// the same bilinear taps.
void BM_MotionBlurApply(benchmark::State& state) {
    blurbench::Setup setup;
    blurbench::PictureDocument document(kWidth, kHeight);
    const double angle = 30 * 3.14159265358979 / 180;
    const auto filter = std::make_shared<KivMotionBlurFilter>(document.image, document.layer);
    filter->setRadius(100);
    filter->setAngle(angle);
    // Takes the full radius, like the filter, and halves it itself: 50 steps to each side, 100
    // bilinear taps per pixel.
    MotionReference reference(kWidth, kHeight, 100, angle);
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); }, [&] { reference.run(); });
}
BENCHMARK(BM_MotionBlurApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
