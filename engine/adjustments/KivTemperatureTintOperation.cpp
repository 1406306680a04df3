/*
 * Applies temperature and tint in a fragment shader, with an optional return to the pixel's
 * luminance. init registers the uniforms and the program, and setUniforms copies the parameters
 * into them.
 */
#include "engine/adjustments/KivTemperatureTintOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

// The strings must match the uniform names in the shader text.
const QString kTemperature = QStringLiteral("temperature");
const QString kTint = QStringLiteral("tint");
const QString kPreserveLuminosity = QStringLiteral("preserveLuminosity");

// The factor 0.3, the luminance weights and the 0.0001 limit also stand in
// KivTemperatureTintAdjustment::adjustRow and must change together.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp float temperature;
uniform highp float tint;
uniform int preserveLuminosity;

const highp vec3 luminance = vec3(0.2125, 0.7154, 0.0721);

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float k = 0.3;
    highp vec3 c = vec3(min(1.0, p.r * (1.0 + k * temperature)), p.g, min(1.0, p.b * (1.0 - k * temperature)));
    c = min(vec3(1.0), c * vec3(1.0 - k * tint, 1.0 + k * tint, 1.0 - k * tint));
    if (preserveLuminosity == 1) {
        highp float l1 = dot(c, luminance);
        if (l1 > 0.0001) {
            c *= dot(p.rgb, luminance) / l1;
            highp float m = max(max(c.r, c.g), c.b);
            if (m > 1.0) c /= m;
        }
    }
    gl_FragColor = vec4(c, p.a);
}
)";

}  // namespace

void KivTemperatureTintOperation::init() {
    KivOperation2::init();
    addUniform(kTemperature);
    addUniform(kTint);
    addUniform(kPreserveLuminosity);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivTemperatureTintOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(parameter(kTemperature).floatValue(), kTemperature);
    setUniformFloat(parameter(kTint).floatValue(), kTint);
    // The shader declares this uniform as an int and tests it for exactly 1, so the boolean is
    // turned into 1 or 0.
    setUniformInt(parameter(kPreserveLuminosity).boolValue() ? 1 : 0, kPreserveLuminosity);
}
