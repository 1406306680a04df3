#include "engine/adjustments/KivHighPassOperation.h"

#include "engine/graph/KivEdgeMode.h"

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 original, highp vec4 blurred) {
    return vec4((original.rgb - blurred.rgb) * amount + 0.5, original.a);
})";

}  // namespace

int KivHighPassOperation::edgeMode() const { return KivEdgeModeClamp; }

void KivHighPassOperation::init() { initWithCombination(kCombine, {QStringLiteral("amount")}); }
