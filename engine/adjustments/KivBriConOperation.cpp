/*
 * Runs brightness and contrast as a single fragment shader. init registers the three uniforms and
 * builds the program, and setUniforms fills them from the operation's parameters. The key
 * constants must match the uniform names in the shader text.
 */
#include "engine/adjustments/KivBriConOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

const QString kBrightness = QStringLiteral("brightness");
const QString kContrast = QStringLiteral("contrast");
const QString kLinear = QStringLiteral("linear");

// Colours are used as read, without dividing by alpha. With brightness and contrast at 0 either
// mode returns a colour within 0 to 1 unchanged. The linear branch adds brightness after its
// clamp, so its sum can pass 1: 0.9 + 0.3 gives 1.2.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp float brightness;
uniform highp float contrast;
uniform int linear;

highp vec3 curved(highp vec3 c) {
    highp vec3 c1;
    if (brightness < 0.0) {
        highp vec3 dark = asin(c) / (3.1415926 * 0.5);
        c1 = c + (dark - c) * (-2.0 * brightness);
    } else {
        highp vec3 light = 1.0 - pow(1.0 - sin(c * 3.1415926 * 0.5), vec3(1.7));
        c1 = c + (light - c) * brightness;
    }
    c1 = clamp(c1, 0.0, 1.0);
    highp float k = contrast >= 0.0 ? contrast / 2.0 : contrast / 4.0;
    return clamp(c1 - k * sin(c1 * 2.0 * 3.14159) * 0.2, 0.0, 1.0);
}

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp vec3 c = linear == 1 ? clamp((p.rgb - 0.5) * (contrast + 1.0) + 0.5, 0.0, 1.0) + brightness : curved(p.rgb);
    gl_FragColor = vec4(c, p.a);
}
)";

}  // namespace

void KivBriConOperation::init() {
    KivOperation2::init();
    addUniform(kBrightness);
    addUniform(kContrast);
    addUniform(kLinear);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivBriConOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(parameter(kBrightness).floatValue(), kBrightness);
    setUniformFloat(parameter(kContrast).floatValue(), kContrast);
    // The shader compares an int uniform with 1, so the switch is sent as 1 or 0.
    setUniformInt(parameter(kLinear).boolValue() ? 1 : 0, kLinear);
}
