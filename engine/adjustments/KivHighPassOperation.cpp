#include "engine/adjustments/KivHighPassOperation.h"

#include "engine/graph/KivEdgeMode.h"

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 original, highp vec4 blurred) {
    return vec4((original.rgb - blurred.rgb) * amount + 0.5, original.a);
})";

}  // namespace

int KivHighPassOperation::edgeMode() const { return KivEdgeModeClamp; }

void KivHighPassOperation::init() { initWithCombination(kCombine, {QStringLiteral("amount")}); }

void KivHighPassOperation::combineRow(const uint8_t* original, const float* blurred, uint8_t* to, int width) const {
    const float amount = parameter(QStringLiteral("amount")).floatValue();
    for (int x = 0; x < width * 4; x += 4) {
        for (int c = 0; c < 3; ++c)
            to[x + c] = KivGaussianPassLoops::byteOf((float(original[x + c]) / 255.0f - blurred[x + c]) * amount + 0.5f);
        to[x + 3] = original[x + 3];
    }
}
