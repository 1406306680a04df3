/*
 * Applies exposure, gamma, multiply and divide in one fragment shader pass. init() registers the
 * four uniforms and sets the program, and setUniforms() copies the parameters of the same names
 * into them.
 */
#include "engine/adjustments/KivExposureGammaOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

const QString kExposure = QStringLiteral("exposure");
const QString kGamma = QStringLiteral("gamma");
const QString kMultiply = QStringLiteral("multiply");
const QString kDivide = QStringLiteral("divide");

// The placeholder in the first line has to be filled before use, as the body relies on names it
// does not declare. Gamma and divide are divisors here and must not be 0; nothing in the shader
// guards against it.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp float exposure;
uniform highp float gamma;
uniform highp float multiply;
uniform highp float divide;

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = vec4(pow(p.rgb, vec3(1.0 / gamma)) * exp2(exposure) * multiply / divide, p.a);
}
)";

}  // namespace

void KivExposureGammaOperation::init() {
    KivOperation2::init();
    addUniform(kExposure);
    addUniform(kGamma);
    addUniform(kMultiply);
    addUniform(kDivide);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

// The base sets its own uniforms first, then each parameter is passed on unchanged, without a
// range check.
void KivExposureGammaOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(parameter(kExposure).floatValue(), kExposure);
    setUniformFloat(parameter(kGamma).floatValue(), kGamma);
    setUniformFloat(parameter(kMultiply).floatValue(), kMultiply);
    setUniformFloat(parameter(kDivide).floatValue(), kDivide);
}
