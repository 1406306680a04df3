/*
 * Maps colours through a five-row table in a fragment shader. The adjustment supplies the table as
 * auxiliary storage and sets processAlpha; init() registers that switch, and setUniforms() sends
 * it. The row numbers in the shader must match the curve order in KivCurvesAdjustment, whose
 * adjustRow() does the same lookups on the CPU.
 */
#include "engine/adjustments/KivCurvesOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

const QString kProcessAlpha = QStringLiteral("processAlpha");

// Row r of the table has its centre at (r + 0.5) / 5; nearest sampling reads
// column k for an 8-bit value k / 255.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp sampler2D inputImageTextureAux;
uniform int processAlpha;

highp float lookUp(highp float row, highp float x) {
    return texture2D(inputImageTextureAux, vec2(x, (row + 0.5) / 5.0)).r;
}

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float r1 = lookUp(1.0, p.r);
    highp float g1 = lookUp(2.0, p.g);
    highp float b1 = lookUp(3.0, p.b);
    highp float a1 = processAlpha == 1 && p.a > 0.0 ? lookUp(4.0, p.a) : p.a;
    gl_FragColor = vec4(lookUp(0.0, r1), lookUp(0.0, g1), lookUp(0.0, b1), a1);
}
)";

}  // namespace

void KivCurvesOperation::init() {
    KivOperation2::init();
    addUniform(kProcessAlpha);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivCurvesOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Sent as 1 or 0 because the shader compares an int with 1; at 0 alpha passes through
    // unchanged.
    setUniformInt(parameter(kProcessAlpha).boolValue() ? 1 : 0, kProcessAlpha);
}
