#include "engine/graph/KivOperationShaders.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivShaderSource.h"

namespace KivOperationShaders {

const QString& halfPackFunctions() {
    return KivShaderSource::text(QStringLiteral("halfPackFunctions"));
}

const QString& filterLocationFunctions() {
    return KivShaderSource::text(QStringLiteral("filterLocationFunctions"));
}

QString program(const QString& name) {
    QString text = KivShaderSource::text(name);
    text.replace(QStringLiteral("_ONE_INPUT_HEADER_"), KivShaderSource::text(QStringLiteral("oneInputHeader")));
    text.replace(QStringLiteral("_SECOND_INPUT_HEADER_"), KivShaderSource::text(QStringLiteral("secondInputHeader")));
    text.replace(QStringLiteral("_INPUT_1_READ_"), KivShaderSource::text(QStringLiteral("input1Read")));
    text.replace(QStringLiteral("_TWO_INPUT_HEADER_"), KivBlendShaders::twoInputHeader());
    text.replace(QStringLiteral("_BOTTOM_READ_"), KivBlendShaders::bottomRead());
    // The seeded tag first: it holds the other one.
    text.replace(QStringLiteral("_SEEDED_NOISE_FUNCTIONS_"), KivBlendShaders::noiseFunctions(true));
    text.replace(QStringLiteral("_NOISE_FUNCTIONS_"), KivBlendShaders::noiseFunctions(false));
    text.replace(QStringLiteral("_DRAW_OVER_FUNCTION_"), KivBlendShaders::drawOverFunction());
    text.replace(QStringLiteral("_DITHER_COVERAGE_FUNCTION_"), KivBlendShaders::ditherCoverageFunction());
    text.replace(QStringLiteral("_TONE_FUNCTIONS_"), KivBlendShaders::toneFunctions());
    return text;
}

namespace {

const QString kPrecision = QStringLiteral("_IOS_VERSION_precision highp float;_IOS_VERSION_\n");
const QString kInput1 = QStringLiteral(
    "varying highp vec2 textureCoordinate;\n"
    "uniform highp sampler2D inputImageTexture;\n");
const QString kInput2 = QStringLiteral(
    "varying highp vec2 textureCoordinate2;\n"
    "uniform highp sampler2D inputImageTexture2;\n");
const QString kReadInput1 = QStringLiteral("    highp vec4 b = texture2D(inputImageTexture, textureCoordinate);\n");
const QString kReadInput1WithFetch = QStringLiteral(
    "    _NOTFETCH_VERSION_highp vec4 b = texture2D(inputImageTexture, textureCoordinate);_NOTFETCH_VERSION_\n"
    "    _FETCH_VERSION_highp vec4 b = gl_LastFragData[0];_FETCH_VERSION_\n");
const QString kReadInput2 = QStringLiteral("    highp vec4 t = texture2D(inputImageTexture2, textureCoordinate2);\n");

QString assemble(const QString& inputs, const QString& declarations, const QString& reads, const QString& body) {
    return kPrecision + inputs + declarations + QStringLiteral("void main() {\n") + reads + body +
           QStringLiteral("}\n");
}

}  // namespace

QString noInputFragmentShader(const QString& declarations, const QString& body) {
    return assemble(QString(), declarations, QString(), body);
}

QString oneInputFragmentShader(const QString& declarations, const QString& body) {
    return assemble(kInput1, declarations, kReadInput1, body);
}

QString twoInputFragmentShader(const QString& declarations, const QString& body, Input1Read read) {
    const QString& input1 = read == Input1Read::WithFramebufferVariant ? kReadInput1WithFetch : kReadInput1;
    return assemble(kInput1 + kInput2, declarations, input1 + kReadInput2, body);
}

}  // namespace KivOperationShaders
