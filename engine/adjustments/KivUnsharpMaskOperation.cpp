/*
 * Holds the sharpening formula twice: as shader text given to the base class in init(), and as
 * combineRow() for rows of bytes in memory. Both read the same "amount" and "threshold"
 * parameters, so a change to one formula has to be made in the other as well.
 */
#include "engine/adjustments/KivUnsharpMaskOperation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 original, highp vec4 blurred) {
    highp vec4 d = original - blurred;
    highp float t = float(threshold) / 255.0;
    highp vec4 beyond = max(abs(d) - vec4(t), vec4(0.0));
    highp vec4 f = t < 1.0 ? sign(d) * beyond / (1.0 - t) : vec4(0.0);
    return original + f * amount;
})";

// The formula over a row's bytes, free of branches so that the compiler
// vectorises it; built for the widest vectors the processor has, with the
// same floats on each.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void pushFromBlur(
    const uint8_t* __restrict original, const float* __restrict blurred, uint8_t* __restrict to, int count, float t,
    float scale) {
    // With amount 1 and threshold 51, t is 0.2 and scale 1.25: a byte of 153 (0.6) over a blur of
    // 0.2 differs by 0.4, 0.2 of it beyond t, so v is 0.85 and 217 is written.
    for (int k = 0; k < count; ++k) {
        const float o = float(original[k]) / 255.0f;
        const float d = o - blurred[k];
        const float beyond = std::max(std::abs(d) - t, 0.0f);
        const float v = o + std::copysign(beyond, d) * scale;
        to[k] = uint8_t(int32_t((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f));
    }
}

}  // namespace

void KivUnsharpMaskOperation::init() {
    initWithCombination(kCombine, {QStringLiteral("amount"), QStringLiteral("threshold")});
}

void KivUnsharpMaskOperation::combineRow(const uint8_t* original, const float* blurred, uint8_t* to, int width) const {
    const float amount = parameter(QStringLiteral("amount")).floatValue();
    const float t = float(parameter(QStringLiteral("threshold")).intValue()) / 255.0f;
    // At threshold 255 t is 1 and the division below would be by zero; the row is copied
    // unchanged, as the shader's zero f does.
    if (!(t < 1.0f)) {
        std::copy(original, original + std::ptrdiff_t(width) * 4, to);
        return;
    }
    pushFromBlur(original, blurred, to, width * 4, t, amount / (1.0f - t));
}
