/*
 * Rounds each pixel's colour to evenly spaced values in a fragment shader. init registers the two
 * uniforms and builds the program; setUniforms passes the current parameters on.
 */
#include "engine/adjustments/KivPosterizeOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

const QString kLevels = QStringLiteral("levels");
const QString kAlphaLevels = QStringLiteral("alphaLevels");

const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform int levels;
uniform int alphaLevels;

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float n = float(levels) - 1.0;
    highp vec4 c = vec4(floor(p.rgb * n + 0.5) / n, p.a);
    if (alphaLevels > 0) {
        highp float m = float(alphaLevels) - 1.0;
        c.a = floor(p.a * m + 0.5) / m;
    }
    gl_FragColor = c;
}
)";

}  // namespace

void KivPosterizeOperation::init() {
    KivOperation2::init();
    // The key strings must match the uniform names in the shader text, and both uniforms are
    // declared int there, hence setUniformInt below.
    addUniform(kLevels);
    addUniform(kAlphaLevels);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivPosterizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformInt(parameter(kLevels).intValue(), kLevels);
    setUniformInt(parameter(kAlphaLevels).intValue(), kAlphaLevels);
}
