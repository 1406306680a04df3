#include "engine/graph/KivBrushBlendLoops.h"

#include "engine/graph/KivBlendFormulas.h"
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
using KivBlendFormulas::formula;
using KivBlendFormulas::mix;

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
            KivBlendFormulas::withFormula(blending,
                                          [&](auto mode) { blendRun<decltype(mode)::value>(b, t, o, count); });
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

bool KivBrushBlendLoops::blends(int blending) { return KivBlendFormulas::isFormula(blending); }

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
