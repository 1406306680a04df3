#pragma once

#include "engine/graph/KivBlending.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

// The blend modes' colour formulas as the layer and stroke programs work them
// out (their blending functions, in the same order of operations), for the CPU
// loops that stand in for those programs: B from the bottom's colour b and the
// top's t, straight colours in 0…1. B may leave 0…1 (Saturation).
//
// The helpers choose between results computed whole, without branches, so that
// the pixel loops calling them vectorise; a result not chosen (a division by
// zero among them) changes nothing. A file calling them is built with
// -fno-trapping-math and -fno-math-errno, without which the compiler may not
// compute a division or square root unconditionally.
namespace KivBlendFormulas {

[[gnu::always_inline]] inline float mix(float x, float y, float a) { return x + (y - x) * a; }
[[gnu::always_inline]] inline float lumOf(const float c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }
[[gnu::always_inline]] inline float satOf(const float c[3]) {
    return std::max(std::max(c[0], c[1]), c[2]) - std::min(std::min(c[0], c[1]), c[2]);
}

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

// Whether formula<Mode> computes the mode: Darken (3) to Luminosity (27).
constexpr bool isFormula(int blending) { return blending >= KivBlendingDarken && blending <= KivBlendingLuminosity; }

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

// Calls `run` with the mode (Darken to Luminosity) as a constant, so that each
// mode gets a loop of its own; nothing for any other number.
template <class Run, int... Offsets>
[[gnu::always_inline]] inline void withFormula(int blending, Run&& run, std::integer_sequence<int, Offsets...>) {
    (void)((blending == Offsets + KivBlendingDarken
                ? (run(std::integral_constant<int, Offsets + KivBlendingDarken>()), true)
                : false) ||
           ...);
}
template <class Run>
[[gnu::always_inline]] inline void withFormula(int blending, Run&& run) {
    withFormula(blending, std::forward<Run>(run),
                std::make_integer_sequence<int, KivBlendingLuminosity - KivBlendingDarken + 1>());
}

}  // namespace KivBlendFormulas
