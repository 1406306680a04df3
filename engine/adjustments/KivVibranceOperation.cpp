/*
 * Runs the vibrance formula as a fragment shader on one input texture. init() registers the
 * uniform and installs the program, and setUniforms() then passes the current parameter to it.
 */
#include "engine/adjustments/KivVibranceOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

// Names both the parameter and the shader's uniform, so it must match the declaration in the text
// below.
const QString kVibrance = QStringLiteral("vibrance");

// The luminance weights add up to 1, so a grey pixel equals its own l0 and stays as it is whatever
// the multiplier. Black skips the final rescaling, where v1 would be a zero divisor.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp float vibrance;

const highp vec3 luminance = vec3(0.2125, 0.7154, 0.0721);

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float l0 = dot(p.rgb, luminance);
    highp float v0 = max(max(p.r, p.g), p.b);
    highp float m;
    if (vibrance <= 0.0) {
        highp float mn = min(min(p.r, p.g), p.b);
        highp float s = v0 > 0.0 ? (v0 - mn) / v0 : 0.0;
        m = 0.2 + 0.8 * (vibrance + 1.0) - 0.09 * sin(2.0 * 3.14159 * s);
    } else {
        highp float rg = p.g > 0.001 ? p.r / p.g : 10.0;
        highp float gb = p.b > 0.001 ? p.g / p.b : 10.0;
        highp float d = clamp(max(abs(rg - 1.25), abs(gb - 200.0 / 150.0)), 0.0, 1.0);
        m = 1.0 + 0.6 * vibrance * (0.25 + 0.75 * d);
    }
    highp vec3 c = l0 + (p.rgb - l0) * m;
    highp float v1 = max(max(c.r, c.g), c.b);
    if (v1 > 0.0001) c = min(c * (v0 / v1), 1.0);
    gl_FragColor = vec4(c, p.a);
}
)";

}  // namespace

void KivVibranceOperation::init() {
    KivOperation2::init();
    addUniform(kVibrance);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivVibranceOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(parameter(kVibrance).floatValue(), kVibrance);
}
