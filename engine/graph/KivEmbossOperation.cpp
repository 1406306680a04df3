/*
 * Supplies the emboss formula twice, as shader text for the GPU and as a row loop for the CPU. The
 * inherited relief code provides the two samples, and both versions must change together to give
 * the same picture.
 */
#include "engine/graph/KivEmbossOperation.h"

namespace {

const char* const kCombine = R"(highp vec4 combine(highp vec4 pixel, highp vec4 p1, highp vec4 p2) {
    highp vec3 a = color == 1 ? p1.rgb : vec3(dot(p1.rgb, LUM));
    highp vec3 b = color == 1 ? p2.rgb : vec3(dot(p2.rgb, LUM));
    return vec4(clamp((a - b) * amount + 0.5, 0.0, 1.0), pixel.a);
})";

}  // namespace

void KivEmbossOperation::init() { initWithCombination(kCombine); }

// Works on four components per pixel; pixel supplies only the alpha, while p1 and p2 supply the
// difference.
void KivEmbossOperation::combineRow(const uint8_t* pixel, const float* p1, const float* p2, uint8_t* to, int width) const {
    const bool coloured = parameter(QStringLiteral("color")).intValue() == 1;
    const float amount = parameter(QStringLiteral("amount")).floatValue();
    for (int x = 0; x < width * 4; x += 4) {
        for (int c = 0; c < 3; ++c) {
            // Without "color" 1 the luminance is taken from the whole pixel at x, so all three
            // channels get the same grey.
            const float a = coloured ? p1[x + c] : luminance(p1 + x);
            const float b = coloured ? p2[x + c] : luminance(p2 + x);
            // Equal samples give 0.5; a difference of 0.2 with amount 2 gives 0.9.
            to[x + c] = byteOf((a - b) * amount + 0.5f);
        }
        to[x + 3] = pixel[x + 3];
    }
}
