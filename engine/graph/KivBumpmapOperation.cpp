#include "engine/graph/KivBumpmapOperation.h"

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 pixel, highp vec4 p1, highp vec4 p2) {
    highp float d = (dot(p1.rgb, LUM) - dot(p2.rgb, LUM)) * amount;
    return vec4(clamp(pixel.rgb + d, 0.0, 1.0), pixel.a);
})";

}  // namespace

void KivBumpmapOperation::init() { initWithCombination(kCombine); }
