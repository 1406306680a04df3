#include "engine/graph/KivBrushBlendLoops.h"

#include "engine/graph/KivBlending.h"
#include "engine/graph/KivDabPixels.h"
#include "engine/graph/KivDitherNoise.h"
#include "engine/storage/KivPixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

using Target = KivDabRasterizer::Target;

// The pixels of a run, a chunk at a time.
constexpr int kChunk = 128;

// Row y of the target (its rows start at firstRow; a row length of 0 is one row read by all).
const uint8_t* rowOf(const Target& target, int y) {
    return target.pixels + std::ptrdiff_t(y - target.firstRow) * std::ptrdiff_t(target.bytesPerRow);
}

bool readable(const Target& target) {
    return target.pixels &&
           (target.format == KivPixelFormat::RGBA8 || target.format == KivPixelFormat::RGBAHalf);
}

[[gnu::always_inline]] inline void loadRun(const Target& target, int y, int x, float* v, int count) {
    const uint8_t* row = rowOf(target, y);
    if (target.format == KivPixelFormat::RGBAHalf)
        KivDabPixels<KivPixelFormat::RGBAHalf>::loadRun(row + std::ptrdiff_t(x) * 8, v, count);
    else
        KivDabPixels<KivPixelFormat::RGBA8>::loadRun(row + std::ptrdiff_t(x) * 4, v, count);
}

[[gnu::always_inline]] inline void storeRun(const Target& target, int y, int x, const float* v, int count) {
    KivDabPixels<KivPixelFormat::RGBAHalf>::storeRun(const_cast<uint8_t*>(rowOf(target, y)) + std::ptrdiff_t(x) * 8,
                                                     v, count);
}

// The helpers of the programs' blending functions, in their order of operations.
[[gnu::always_inline]] inline float mix(float x, float y, float a) { return x + (y - x) * a; }
[[gnu::always_inline]] inline float lumOf(const float c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }
[[gnu::always_inline]] inline float satOf(const float c[3]) {
    return std::max(std::max(c[0], c[1]), c[2]) - std::min(std::min(c[0], c[1]), c[2]);
}

// The helpers below choose between results computed whole, without branches,
// so that the pixel loops vectorise; a result not chosen (a division by zero
// among them) changes nothing.
[[gnu::always_inline]] inline void clipColour(float c[3]) {
    const float l = lumOf(c);
    const float n = std::min(std::min(c[0], c[1]), c[2]);
    const float x = std::max(std::max(c[0], c[1]), c[2]);
    const bool low = n < 0.0f && l > n, high = x > 1.0f && x > l;
    for (int i = 0; i < 3; ++i) {
        const float raised = low ? l + (c[i] - l) * l / (l - n) : c[i];
        const float lowered = high ? l + (raised - l) * (1.0f - l) / (x - l) : raised;
        c[i] = std::min(1.0f, std::max(0.0f, lowered));
    }
}

// The base with the other's saturation, as far as the base has any (its own where it has none).
[[gnu::always_inline]] inline void setSaturation(const float base[3], const float other[3], float out[3]) {
    const float s = satOf(base);
    const float p = std::sqrt(lumOf(base));
    const float f = std::min(satOf(other) / s, 1.0f);
    for (int i = 0; i < 3; ++i) out[i] = s <= 0.0f ? base[i] : p + (base[i] - p) * f;
}

// The other moved to the base's luminosity, clipped into 0…1.
[[gnu::always_inline]] inline void setLuminosity(const float base[3], const float other[3], float out[3]) {
    const float d = lumOf(base) - lumOf(other);
    for (int i = 0; i < 3; ++i) out[i] = other[i] + d;
    clipColour(out);
}

[[gnu::always_inline]] inline float colourBurn(float b, float t) {
    const float burnt = std::max(0.0f, 1.0f - (1.0f - b) / t);
    return b >= 1.0f ? 1.0f : t <= 0.0f ? 0.0f : burnt;
}

[[gnu::always_inline]] inline float colourDodge(float b, float t) {
    const float dodged = std::min(1.0f, b / (1.0f - t));
    return b <= 0.0f ? 0.0f : t >= 1.0f ? 1.0f : dodged;
}

[[gnu::always_inline]] inline float divide(float b, float t) {
    const float divided = std::min(1.0f, b / t);
    return b <= 0.0f ? 0.0f : t <= 0.0f ? 1.0f : divided;
}

[[gnu::always_inline]] inline float vividLight(float b, float t) {
    const float t0 = t <= 0.0f ? 0.1f : t;
    const float low = t <= 0.0f ? 0.0f : 1.0f - (1.0f - b) / (2.0f * t0);
    const float t1 = t >= 1.0f ? 0.9f : t;
    const float high = t >= 1.0f ? 1.0f : b / (1.0f - 2.0f * (t1 - 0.5f));
    return std::min(1.0f, std::max(0.0f, t < 0.5f ? low : high));
}

// The mode's formula: B from the bottom's colour b and the top's t.
template <int Mode>
[[gnu::always_inline]] inline void formula(const float b[3], const float t[3], float B[3]) {
    if constexpr (Mode == KivBlendingDarkerColor || Mode == KivBlendingLighterColor) {
        const bool bottom = Mode == KivBlendingDarkerColor ? lumOf(b) < lumOf(t) : lumOf(b) > lumOf(t);
        for (int c = 0; c < 3; ++c) B[c] = bottom ? b[c] : t[c];
    } else if constexpr (Mode == KivBlendingSaturation) {
        const float l = lumOf(b), f = 5.0f * satOf(t);
        for (int c = 0; c < 3; ++c) B[c] = mix(l, b[c], f);
    } else if constexpr (Mode == KivBlendingHue) {
        float saturated[3];
        setSaturation(t, b, saturated);
        setLuminosity(b, saturated, B);
    } else if constexpr (Mode == KivBlendingColor) {
        setLuminosity(b, t, B);
    } else if constexpr (Mode == KivBlendingLuminosity) {
        setLuminosity(t, b, B);
    } else {
        for (int c = 0; c < 3; ++c) {
            const float x = b[c], y = t[c];
            float v = y;
            if constexpr (Mode == KivBlendingDarken) v = std::min(x, y);
            if constexpr (Mode == KivBlendingMultiply) v = x * y;
            if constexpr (Mode == KivBlendingColorBurn) v = colourBurn(x, y);
            if constexpr (Mode == KivBlendingLinearBurn) v = std::max(0.0f, y + x - 1.0f);
            if constexpr (Mode == KivBlendingLighten) v = std::max(x, y);
            if constexpr (Mode == KivBlendingScreen) v = x + y - x * y;
            if constexpr (Mode == KivBlendingColorDodge) v = colourDodge(x, y);
            if constexpr (Mode == KivBlendingLinearDodge) v = std::min(1.0f, x + y);
            if constexpr (Mode == KivBlendingOverlay)
                v = std::floor(x + 0.5f) >= 1.0f ? 1.0f - 2.0f * (1.0f - x) * (1.0f - y) : 2.0f * x * y;
            if constexpr (Mode == KivBlendingSoftLight)
                v = y >= 0.5f ? std::sqrt(x) * (2.0f * y - 1.0f) + 2.0f * x * (1.0f - y)
                              : 2.0f * x * y + x * x * (1.0f - 2.0f * y);
            if constexpr (Mode == KivBlendingHardLight)
                v = y >= 0.5f ? 1.0f - 2.0f * (1.0f - x) * (1.0f - y) : 2.0f * x * y;
            if constexpr (Mode == KivBlendingVividLight) v = vividLight(x, y);
            if constexpr (Mode == KivBlendingLinearLight)
                v = y >= 0.5f ? std::min(x + 2.0f * (y - 0.5f), 1.0f) : std::max(x + 2.0f * y - 1.0f, 0.0f);
            if constexpr (Mode == KivBlendingPinLight)
                v = y >= 0.5f ? std::max(x, 2.0f * (y - 0.5f)) : std::min(x, 2.0f * y);
            // The fill factor 0.8 keeps Hard Mix from being a plain threshold.
            if constexpr (Mode == KivBlendingHardMix)
                v = std::min(1.0f, std::max(0.0f, (x + 0.8f * (y - 1.0f)) / (1.0f - 0.8f)));
            if constexpr (Mode == KivBlendingDifference) v = std::abs(x - y);
            if constexpr (Mode == KivBlendingExclusion) v = x + y - 2.0f * x * y;
            if constexpr (Mode == KivBlendingSubtract) v = std::max(0.0f, x - y);
            if constexpr (Mode == KivBlendingDivide) v = divide(x, y);
            B[c] = v;
        }
    }
}

// The channels of a run of pixels (at most kChunk) taken apart into planes, so
// that the pixel loops below run a vector of pixels a step whatever a formula
// mixes across channels: bytes straight from the row (over 255, as the merge
// reads them), half floats through a run of floats.
[[gnu::always_inline]] inline void loadPlanes(const Target& target, int y, int x, float (*planes)[kChunk], float* run,
                                              int count) {
    const uint8_t* row = rowOf(target, y);
    if (target.format == KivPixelFormat::RGBA8) {
        const uint8_t* p = row + std::ptrdiff_t(x) * 4;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) planes[c][i] = float(p[std::ptrdiff_t(i) * 4 + c]) * (1.0f / 255.0f);
        return;
    }
    KivDabPixels<KivPixelFormat::RGBAHalf>::loadRun(row + std::ptrdiff_t(x) * 8, run, count);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) planes[c][i] = run[std::ptrdiff_t(i) * 4 + c];
}

// A run of pixels: the formula's colour mixed with the top's own by the
// bottom's alpha (over transparent pixels the stroke keeps its colour), the
// top's alpha; each value comes of the same operations, pixel by pixel.
template <int Mode>
[[gnu::always_inline]] inline void blendRun(const float (*under)[kChunk], const float (*over)[kChunk],
                                            float* __restrict o, int count) {
    alignas(64) float mixed[3][kChunk];
    for (int i = 0; i < count; ++i) {
        const float x[3] = {under[0][i], under[1][i], under[2][i]};
        const float y[3] = {over[0][i], over[1][i], over[2][i]};
        float B[3];
        formula<Mode>(x, y, B);
        for (int c = 0; c < 3; ++c) mixed[c][i] = mix(y[c], B[c], under[3][i]);
    }
    for (int i = 0; i < count; ++i) {
        float* to = o + std::ptrdiff_t(i) * 4;
        for (int c = 0; c < 3; ++c) to[c] = mixed[c][i];
        to[3] = over[3][i];
    }
}

template <int... Modes>
[[gnu::always_inline]] inline void blendRunOf(int blending, const float (*b)[kChunk], const float (*t)[kChunk],
                                              float* o, int count,
                                              std::integer_sequence<int, Modes...>) {
    // Only the mode's own run is called; the others fold away.
    (void)((blending == Modes + KivBlendingDarken ? (blendRun<Modes + KivBlendingDarken>(b, t, o, count), true)
                                                  : false) ||
           ...);
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void blendAll(
    int blending, const Target& bottom, const Target& top, const Target& output, int left, int right, int first,
    int end) {
    alignas(64) float b[4][kChunk], t[4][kChunk], o[kChunk * 4];
    for (int y = first; y < end; ++y)
        for (int x = left; x < right; x += kChunk) {
            const int count = std::min(kChunk, right - x);
            // o is free until the formula's colours go in.
            loadPlanes(bottom, y, x, b, o, count);
            loadPlanes(top, y, x, t, o, count);
            blendRunOf(blending, b, t, o, count,
                       std::make_integer_sequence<int, KivBlendingLuminosity - KivBlendingDarken + 1>());
            storeRun(output, y, x, o, count);
        }
}

// The dissolve program's noise (unseeded) hashes a coordinate as the seeded one does with a seed of 1.
inline float noiseHash(float n) { return KivDitherNoise::hash(n, 1.0f); }

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void dissolveAll(
    const KivBrushBlendLoops::Dissolve& pass, const Target& top, const Target& output, int left, int right, int first,
    int end) {
    const bool dithers = pass.ditherStrength > 0.00001f;
    // The noise's hashes of the columns, seeded, then (dithering) unseeded.
    const std::size_t width = std::size_t(right - left);
    std::vector<float> columnHashes(dithers ? 2 * width : width);
    for (int x = left; x < right; ++x) {
        const float u = pass.u0 + float(x) * pass.du;
        columnHashes[std::size_t(x - left)] = noiseHash(u * pass.seed);
        if (dithers) columnHashes[width + std::size_t(x - left)] = noiseHash(u);
    }
    // The row's noises, seeded then (dithering) unseeded, worked out for all its columns at once.
    std::vector<float> noises(columnHashes.size());
    alignas(64) float t[kChunk * 4];
    for (int y = first; y < end; ++y) {
        const float v = pass.v0 + float(y) * pass.dv;
        KivDitherNoise::row(columnHashes.data(), noiseHash(v * pass.seed), noises.data(), int(width));
        if (dithers) KivDitherNoise::row(columnHashes.data() + width, noiseHash(v), noises.data() + width, int(width));
        for (int x = left; x < right; x += kChunk) {
            const int count = std::min(kChunk, right - x);
            loadRun(top, y, x, t, count);
            for (int i = 0; i < count; ++i) {
                float& a = t[std::ptrdiff_t(i) * 4 + 3];
                const std::size_t column = std::size_t(x + i - left);
                float k = a * pass.opacity;
                if (k >= 0.98f)
                    k = 1.0f;
                else if (k > 0.0f)
                    k = k >= noises[column] ? 1.0f : 0.0f;
                if (dithers && k > 0.00001f) k += (noises[width + column] - 0.5f) / pass.ditherStrength;
                a = k;
            }
            storeRun(output, y, x, t, count);
        }
    }
}

// The columns and rows all three targets have, within those asked for; false when none.
bool clampToTargets(const Target& a, const Target& b, const Target& output, int& left, int& right, int& first,
                    int& end) {
    left = std::max(left, 0);
    right = std::min({right, a.width, b.width, output.width});
    first = std::max(first, 0);
    end = std::min({end, a.height, b.height, output.height});
    return left < right && first < end;
}

}  // namespace

bool KivBrushBlendLoops::blends(int blending) {
    return blending >= KivBlendingDarken && blending <= KivBlendingLuminosity;
}

void KivBrushBlendLoops::blend(int blending, const Target& bottom, const Target& top, const Target& output, int left,
                               int right, int first, int end) {
    if (!blends(blending) || !readable(bottom) || !readable(top) || !output.pixels ||
        output.format != KivPixelFormat::RGBAHalf)
        return;
    if (!clampToTargets(bottom, top, output, left, right, first, end)) return;
    blendAll(blending, bottom, top, output, left, right, first, end);
}

void KivBrushBlendLoops::dissolve(const Dissolve& pass, const Target& top, const Target& output, int left, int right,
                                  int first, int end) {
    if (!readable(top) || !output.pixels || output.format != KivPixelFormat::RGBAHalf) return;
    if (!clampToTargets(top, top, output, left, right, first, end)) return;
    dissolveAll(pass, top, output, left, right, first, end);
}
