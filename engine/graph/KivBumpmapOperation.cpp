/*
 * Adds the scaled luminance difference of two samples to the colour, as a shader function and as a
 * CPU row loop that must keep the same formula.
 */
#include "engine/graph/KivBumpmapOperation.h"

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 pixel, highp vec4 p1, highp vec4 p2) {
    highp float d = (dot(p1.rgb, LUM) - dot(p2.rgb, LUM)) * amount;
    return vec4(clamp(pixel.rgb + d, 0.0, 1.0), pixel.a);
})";

}  // namespace

void KivBumpmapOperation::init() { initWithCombination(kCombine); }

void KivBumpmapOperation::combineRow(const uint8_t* pixel, const float* p1, const float* p2, uint8_t* to, int width) const {
    const float amount = parameter(QStringLiteral("amount")).floatValue();
    for (int x = 0; x < width * 4; x += 4) {
        // With amount 2 and luminances 0.6 and 0.5, d is 0.2.
        const float d = (luminance(p1 + x) - luminance(p2 + x)) * amount;
        for (int c = 0; c < 3; ++c) to[x + c] = byteOf(float(pixel[x + c]) / 255.0f + d);
        to[x + 3] = pixel[x + 3];
    }
}
