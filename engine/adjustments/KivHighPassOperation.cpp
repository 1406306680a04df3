#include "engine/adjustments/KivHighPassOperation.h"

#include "engine/graph/KivEdgeMode.h"

#include <cstdint>

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 original, highp vec4 blurred) {
    return vec4((original.rgb - blurred.rgb) * amount + 0.5, original.a);
})";

// The formula over a row's pixels, free of branches so that the compiler
// vectorises it; built for the widest vectors the processor has, with the
// same floats on each. Alpha is the original's.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void deviationFromBlur(
    const uint8_t* __restrict original, const float* __restrict blurred, uint8_t* __restrict to, int count,
    float amount) {
    for (int x = 0; x < count; ++x)
        for (int c = 0; c < 4; ++c) {
            const float v = (float(original[x * 4 + c]) / 255.0f - blurred[x * 4 + c]) * amount + 0.5f;
            const auto byte = uint8_t(int32_t((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f));
            to[x * 4 + c] = c == 3 ? original[x * 4 + 3] : byte;
        }
}

}  // namespace

int KivHighPassOperation::edgeMode() const { return KivEdgeModeClamp; }

void KivHighPassOperation::init() { initWithCombination(kCombine, {QStringLiteral("amount")}); }

void KivHighPassOperation::combineRow(const uint8_t* original, const float* blurred, uint8_t* to, int width) const {
    deviationFromBlur(original, blurred, to, width, parameter(QStringLiteral("amount")).floatValue());
}
