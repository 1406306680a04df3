/*
 * Thresholds colour and alpha in a fragment shader, each against its own level. A level of 0 or
 * less skips its test, so with both at 0 the pixel passes unchanged.
 */
#include "engine/adjustments/KivThresholdOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

const QString kLevel = QStringLiteral("level");
const QString kAlphaLevel = QStringLiteral("alphaLevel");

const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform int level;
uniform int alphaLevel;

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 c = p;
    if (level > 0) {
        highp float y = dot(p.rgb, vec3(0.2125, 0.7154, 0.0721));
        c.rgb = vec3(y >= float(level) / 255.0 ? 1.0 : 0.0);
    }
    if (alphaLevel > 0) c.a = p.a >= float(alphaLevel) / 255.0 ? 1.0 : 0.0;
    gl_FragColor = c;
}
)";

}  // namespace

void KivThresholdOperation::init() {
    KivOperation2::init();
    addUniform(kLevel);
    addUniform(kAlphaLevel);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivThresholdOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Levels go over as whole numbers; the shader divides them by 255 itself, so they must not be
    // scaled here.
    setUniformInt(parameter(kLevel).intValue(), kLevel);
    setUniformInt(parameter(kAlphaLevel).intValue(), kAlphaLevel);
}
