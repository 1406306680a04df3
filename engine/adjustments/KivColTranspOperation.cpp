/*
 * Makes one colour transparent on the GPU. init() registers the colour uniform and builds the
 * program; setUniforms() then fills it from the inputColor parameter.
 * KivColorToTransparencyAdjustment::adjustRow does the same arithmetic on the CPU, so the
 * threshold and formula must change in both.
 */
#include "engine/adjustments/KivColTranspOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

namespace {

// With white chosen, a grey of 0.5 gives a = 0.5 and comes out black at half alpha; laid over
// white that is 0.5 again.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp vec3 inputColor;
void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp vec3 d = abs(p.rgb - inputColor);
    highp float a = max(d.r, max(d.g, d.b));
    // The chosen colour reaches the shader as floats and the pixel as texels: within half an
    // 8-bit level they are the same colour, which must vanish rather than be blown up.
    if (a >= 0.5 / 255.0) {
        gl_FragColor = vec4(clamp((p.rgb - inputColor) / a + inputColor, 0.0, 1.0), a * p.a);
    } else {
        gl_FragColor = vec4(p.rgb, 0.0);
    }
}
)";

}  // namespace

void KivColTranspOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivColTranspOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
}
