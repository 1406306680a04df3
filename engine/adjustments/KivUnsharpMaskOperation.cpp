#include "engine/adjustments/KivUnsharpMaskOperation.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 original, highp vec4 blurred) {
    highp vec4 d = original - blurred;
    highp float t = float(threshold) / 255.0;
    highp vec4 beyond = max(abs(d) - vec4(t), vec4(0.0));
    highp vec4 f = t < 1.0 ? sign(d) * beyond / (1.0 - t) : vec4(0.0);
    return original + f * amount;
})";

}  // namespace

void KivUnsharpMaskOperation::init() {
    initWithCombination(kCombine, {QStringLiteral("amount"), QStringLiteral("threshold")});
}

void KivUnsharpMaskOperation::combineRow(const uint8_t* original, const float* blurred, uint8_t* to, int width) const {
    const float amount = parameter(QStringLiteral("amount")).floatValue();
    const float t = float(parameter(QStringLiteral("threshold")).intValue()) / 255.0f;
    if (!(t < 1.0f)) {
        std::copy(original, original + std::ptrdiff_t(width) * 4, to);
        return;
    }
    const float scale = amount / (1.0f - t);
    for (int k = 0; k < width * 4; ++k) {
        const float o = float(original[k]) / 255.0f;
        const float d = o - blurred[k];
        const float beyond = std::max(std::abs(d) - t, 0.0f);
        to[k] = KivGaussianPassLoops::byteOf(o + std::copysign(beyond, d) * scale);
    }
}
