/*
 * Works out approximate distances to an alpha edge in place, in the output's own pixels. The steps
 * build on each other: prepare writes the seeds, sweep lowers them in two opposite passes, and
 * finalize converts the distances into alpha. Distance and result alpha are kept apart, so a
 * second round can start from new seeds without losing the first band.
 */
#include "engine/graph/KivChamferTransform.h"

#include "engine/graph/KivEffectAlphaPixels.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

struct Step {
    int dx, dy, weight;
};

constexpr int kAxial = KivChamferTransform::kUnit;
// 362 / 253 is about 1.43 and 566 / 253 about 2.24, close to the true step lengths √2 and √5.
constexpr int kDiagonal = 362;
constexpr int kKnight = 566;

// These are the neighbours a scan from the top left has already visited; kBackward mirrors them
// for the opposite scan.
constexpr std::array<Step, 8> kForward{{{-1, -2, kKnight},
                                        {1, -2, kKnight},
                                        {-2, -1, kKnight},
                                        {-1, -1, kDiagonal},
                                        {0, -1, kAxial},
                                        {1, -1, kDiagonal},
                                        {2, -1, kKnight},
                                        {-1, 0, kAxial}}};
constexpr std::array<Step, 8> kBackward{{{1, 0, kAxial},
                                         {-2, 1, kKnight},
                                         {-1, 1, kDiagonal},
                                         {0, 1, kAxial},
                                         {1, 1, kDiagonal},
                                         {2, 1, kKnight},
                                         {-1, 2, kKnight},
                                         {1, 2, kKnight}}};

struct Span {
    int x0, y0, x1, y1;
};

// The rectangle's whole pixels, clipped to the input.
Span spanOf(const KivEffectAlphaPixels& pixels, CGRect rect) {
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return {0, 0, 0, 0};
    const CGRect r = CGRectIntegral(rect);
    // Clamping both ends empties a rectangle beyond the input: at width 100, columns 120 to 130
    // become 100 to 100.
    return {std::clamp(int(CGRectGetMinX(r)), 0, pixels.width()), std::clamp(int(CGRectGetMinY(r)), 0, pixels.height()),
            std::clamp(int(CGRectGetMaxX(r)), 0, pixels.width()),
            std::clamp(int(CGRectGetMaxY(r)), 0, pixels.height())};
}

// Lowers one distance to the cheapest neighbour plus its step: an axial neighbour at 100 offers
// 353 and beats a diagonal one at 0, which offers 362.
template <std::size_t N>
void relax(const KivEffectAlphaPixels& pixels, int x, int y, const std::array<Step, N>& steps, bool outside) {
    int value = pixels.first(x, y);
    if (value <= 255) return;
    const int beyond = outside ? KivChamferTransform::kInfinite : 0;
    for (const Step& step : steps) {
        const int nx = x + step.dx, ny = y + step.dy;
        const bool inside = nx >= 0 && ny >= 0 && nx < pixels.width() && ny < pixels.height();
        const int candidate = (inside ? int(pixels.first(nx, ny)) : beyond) + step.weight;
        // Sums at or above kInfinite are dropped, so an unreached neighbour offers nothing and the
        // value still fits 16 bits.
        if (candidate < KivChamferTransform::kInfinite && candidate < value) value = candidate;
    }
    pixels.setFirst(x, y, uint16_t(value));
}

}  // namespace

void KivChamferTransform::prepare(const KivEffectAlphaPixels& pixels, CGRect rect, bool outside) {
    const Span s = spanOf(pixels, rect);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) {
            const int a = pixels.alpha(x, y);
            const int seed = outside ? (a == 0 ? kInfinite : 255 - a) : (a == 255 ? kInfinite : a);
            pixels.setFirst(x, y, uint16_t(seed));
        }
}

void KivChamferTransform::sweep(const KivEffectAlphaPixels& pixels, CGRect rect, bool outside) {
    const Span s = spanOf(pixels, rect);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) relax(pixels, x, y, kForward, outside);
    // Distances from sources below or to the right travel only in this reversed scan, which builds
    // on the first one's results.
    for (int y = s.y1 - 1; y >= s.y0; --y)
        for (int x = s.x1 - 1; x >= s.x0; --x) relax(pixels, x, y, kBackward, outside);
}

// With radius 4 and smoothness 0.5 the reach is 5: distance 3 gives v = 0.4 and 204, while
// distance 4.5 gives 51 · 0.5 = 25.5. At smoothness 0 the division is never reached, as v is not
// negative here.
double KivChamferTransform::falloff(double distance, double radius, double smoothness) {
    const double reach = radius + 1;
    const double f = reach - distance;
    if (f < 0) return 0;
    const double v = 1 - distance / reach;
    const double strength = v >= smoothness ? 255 : v / smoothness * 255;
    return f >= 1 ? strength : strength * f;
}

void KivChamferTransform::finalize(const KivEffectAlphaPixels& pixels, CGRect rect, double radius, double smoothness) {
    const Span s = spanOf(pixels, rect);
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) {
            const int value = pixels.first(x, y);
            // A distance of 0 marks a source pixel itself, which stays out of the band.
            if (value == 0) continue;
            const int alpha = int(falloff(double(value) / kUnit, radius, smoothness));
            if (alpha > pixels.resultAlpha(x, y)) pixels.setResultAlpha(x, y, uint8_t(std::min(alpha, 255)));
        }
}
