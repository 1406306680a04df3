#include "engine/graph/KivEmbossOperation.h"

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 pixel, highp vec4 p1, highp vec4 p2) {
    highp vec3 a = color == 1 ? p1.rgb : vec3(dot(p1.rgb, LUM));
    highp vec3 b = color == 1 ? p2.rgb : vec3(dot(p2.rgb, LUM));
    return vec4(clamp((a - b) * amount + 0.5, 0.0, 1.0), pixel.a);
})";

}  // namespace

void KivEmbossOperation::init() { initWithCombination(kCombine); }
