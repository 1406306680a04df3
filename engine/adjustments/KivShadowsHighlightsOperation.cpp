/*
 * Runs the shadows and highlights formula in a fragment shader and offers the same weights as C++
 * functions, which the CPU path calls to match the GPU. init registers the uniforms and the
 * program; setUniforms copies the current parameters into them.
 */
#include "engine/adjustments/KivShadowsHighlightsOperation.h"

#include "engine/graph/KivOperationShaders.h"

#include <cmath>

namespace {

// These strings name both the parameters and the shader's uniforms, so they must match the
// identifiers in the text below.
const QString kShadows = QStringLiteral("shadows");
const QString kHighlights = QStringLiteral("highlights");

// w rises from 0 at v = 0 to 1 at v = 1/3 and falls back to 0 at v = 1.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp float shadows;
uniform highp float highlights;

highp vec3 weight(highp vec3 v) {
    highp vec3 u = 0.75 * v;
    highp vec3 s = sin(u * 2.0 * 3.14159);
    return mix(0.5 + 0.5 * s, s, vec3(1.0) - step(vec3(0.25), u));
}

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp vec3 d = vec3(1.0) - p.rgb;
    highp vec3 c1 = clamp(p.rgb + 0.15 * shadows * weight(vec3(1.0) - d * d), 0.0, 1.0);
    highp vec3 c2 = clamp(c1 + 0.15 * highlights * weight(c1 * c1), 0.0, 1.0);
    gl_FragColor = vec4(c2, p.a);
}
)";

// The branches meet at u = 0.25, where s is 1 and both give 1. At v = 1, u is 0.75 and s is −1,
// which gives 0.
float weight(float v) {
    const float u = 0.75f * v;
    const float s = std::sin(u * 2.0f * 3.14159f);
    return u < 0.25f ? s : 0.5f + 0.5f * s;
}

}  // namespace

// The squaring moves the peak: shadows weigh most near v = 0.18, highlights near v = 0.58.
float KivShadowsHighlightsOperation::shadowWeight(float v) { return weight(1.0f - (1.0f - v) * (1.0f - v)); }

float KivShadowsHighlightsOperation::highlightWeight(float v) { return weight(v * v); }

void KivShadowsHighlightsOperation::init() {
    KivOperation2::init();
    addUniform(kShadows);
    addUniform(kHighlights);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivShadowsHighlightsOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(parameter(kShadows).floatValue(), kShadows);
    setUniformFloat(parameter(kHighlights).floatValue(), kHighlights);
}
