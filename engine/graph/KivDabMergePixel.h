#pragma once

// The one-pixel formulas of the finalize and merge passes: the loops run them
// pixel by pixel, and the vector kernels keep to their operations and order,
// finishing the last pixels of a run with them.
#include "engine/graph/KivDabRasterizerCommon.h"
#include "engine/graph/KivDitherNoise.h"

#include <cmath>

namespace kivdab {

// The dither noise of the finalize program at a texture coordinate.
inline float noiseHash(float n, float seed) { return KivDitherNoise::hash(n, seed); }
inline float noiseRand(float u, float v, float seed) {
    return KivDitherNoise::noise(noiseHash(u, seed), noiseHash(v, seed));
}

// The tone weights of the sponge and dodge and burn programs.
inline float sinusLow(float v) {
    const float a = 2.0f * 3.14159f * v;
    if (v < 0.25f) return std::sin(a);
    if (v < 0.75f) return 0.5f + 0.5f * std::sin(a);
    return 0.0f;
}
inline float sinusMid(float v) { return 0.5f + 0.5f * std::sin(2.0f * 3.14159f * (v - 0.25f)); }
inline float sinusHigh(float v) { return sinusLow(1.0f - v); }
inline float linearHigh(float v) { return v < 0.3f ? 0.0f : (v - 0.3f) / 0.7f; }
inline float maxOf3(const float c[3]) { return std::max(std::max(c[0], c[1]), c[2]); }
inline float minOf3(const float c[3]) { return std::min(std::min(c[0], c[1]), c[2]); }

// The sponge's multiplier of the colour's distance from its grey l.
inline float spongeMultiplier(int mode, const float b[3], float l) {
    constexpr float s = 0.5f;
    const float top = maxOf3(b);
    const float v = top > 0.0f ? (top - minOf3(b)) / top : 0.0f;
    float m = 1.0f;
    if (mode == 1) {
        m = 1.0f - s;
    } else if (mode == 2) {
        m = (1.7f - 1.0f) * 2.0f * s + 1.0f;
    } else if (mode == 3) {
        const float d = sinusLow(0.75f * v) + 0.5f;
        m = std::max(0.0f, v - 0.2f * d * 2.0f * s);
        if (v > 0.0f) m = m / v;
    } else if (mode == 4) {
        const float d = sinusLow(0.75f * v) + 0.5f;
        m = v + 0.2f * d;
        if (v > 0.0f) m = m / v;
        m = (m - 1.0f) * 2.0f * s + 1.0f;
    }
    if (mode == 2 || mode == 4) {
        // Saturating stops where the first channel would leave 0 to 1.
        for (int c = 0; c < 3; ++c) {
            if (b[c] < l) m = std::min(m, l / (l - b[c]));
            if (b[c] > l) m = std::min(m, (l - 1.0f) / (l - b[c]));
        }
        m = std::max(1.0f, m);
    }
    return m;
}

// The dodged or burnt colour of b for the mode (1-8) and its multiplier m.
inline void dodgeOrBurn(int mode, const float b[3], float adjusted[3], float& m) {
    float d[3] = {1.0f, 1.0f, 1.0f};
    float (*weight)(float) = nullptr;
    float p = 1.0f;
    m = 0.1f;
    switch (mode) {
    case 1: weight = sinusLow, m = 0.10f; break;
    case 2: weight = sinusMid, m = 0.16f, p = 1.5f; break;
    case 3: weight = sinusHigh, m = 0.20f; break;
    case 5: weight = sinusLow, m = -0.07f; break;
    case 6: weight = sinusMid, m = -0.1f, p = 1.5f; break;
    case 7: weight = linearHigh, m = -0.15f; break;
    case 8: m = -0.1f; break;
    default: break;
    }
    if (weight)
        for (int c = 0; c < 3; ++c) d[c] = weight(b[c]);
    m = 5.0f * m;
    const float e = std::pow(std::max(maxOf3(d), 0.0f), p) * m;
    for (int c = 0; c < 3; ++c) adjusted[c] = b[c] + e;
    // Only the brightness changes: the channels keep their ratios; black stays black.
    const float brightest = maxOf3(b);
    const float scale = brightest > 0.0f ? maxOf3(adjusted) / brightest : 1.0f;
    for (int c = 0; c < 3; ++c) adjusted[c] = b[c] * scale;
}

// The coverage dithered to whole levels, as the tool merges' programs dither it.
template <typename Noise>
[[gnu::always_inline]] inline float ditherCoverage(float k, float levels, Noise noise) {
    if (levels <= 0.1f || k <= 0.00001f) return k;
    const float x = k * levels;
    const float whole = std::floor(x);
    return (whole + (x - whole >= noise() ? 1.0f : 0.0f)) / levels;
}

// One pixel of the stroke's merge: drawOver of the stroke programs and the tool
// merges. `noise` gives the pixel's dither threshold, asked only where the
// coverage is dithered.
template <typename Noise>
[[gnu::always_inline]] inline void mergePixel(const KivDabRasterizer::Merge& pass, const float b[4], const float t[4],
                                              Noise noise, float o[4]) {
    using Kind = KivDabRasterizer::MergeKind;
    if (pass.kind == Kind::Single) {
        o[0] = t[0], o[1] = t[1], o[2] = t[2];
        o[3] = pass.opaqueResult ? 1.0f : (pass.forceOpaqueTop ? 1.0f : t[3]) * pass.opacity;
        return;
    }
    float k = t[3] * pass.opacity;
    if (pass.kind == Kind::Sponge || pass.kind == Kind::DodgeBurn) {
        float changed[3] = {b[0], b[1], b[2]};
        float m = 1.0f;
        if (pass.kind == Kind::Sponge) {
            const float l = 0.3f * b[0] + 0.59f * b[1] + 0.11f * b[2];
            m = spongeMultiplier(pass.mode, b, l);
            for (int c = 0; c < 3; ++c) changed[c] = l + (b[c] - l) * m;
        } else if (pass.mode >= 1 && pass.mode <= 8) {
            dodgeOrBurn(pass.mode, b, changed, m);
        } else {
            for (int c = 0; c < 4; ++c) o[c] = b[c];
            return;
        }
        k = ditherCoverage(k, pass.ditherStrength * std::abs(m) * 0.5f, noise);
        for (int c = 0; c < 3; ++c) o[c] = b[c] + (changed[c] - b[c]) * k;
        o[3] = b[3];
        return;
    }
    if (pass.kind == Kind::Eraser && !pass.lockAlpha) {
        o[0] = b[0], o[1] = b[1], o[2] = b[2];
        o[3] = b[3] * (1.0f - k);
        return;
    }
    if (pass.kind == Kind::Normal && pass.ditherStrength > 0.1f && k > 0.00001f) {
        const float scaled = k * pass.ditherStrength;
        const float whole = std::floor(scaled);
        k = (scaled - whole > noise() ? whole + 1.0f : whole) / pass.ditherStrength;
    }
    const float a = pass.lockAlpha ? b[3] : b[3] + (1.0f - b[3]) * k;
    const float f = pass.lockAlpha ? k : (a > 0.0f ? k / a : 0.0f);
    for (int c = 0; c < 3; ++c) o[c] = b[c] + (t[c] - b[c]) * f;
    o[3] = a;
}

}  // namespace kivdab
