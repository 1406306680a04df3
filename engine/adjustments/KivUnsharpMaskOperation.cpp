#include "engine/adjustments/KivUnsharpMaskOperation.h"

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
