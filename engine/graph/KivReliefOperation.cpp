#include "engine/graph/KivReliefOperation.h"

namespace {

const QString kAngle = QStringLiteral("angle");
const QString kHeight = QStringLiteral("height");
const QString kAmount = QStringLiteral("amount");
const QString kColor = QStringLiteral("color");
const QString kEdgeMode = QStringLiteral("edgeMode");

const char* const kFragmentShader = R"(_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float angle;
uniform int height;
uniform highp float amount;
uniform int color;
_FILTER_LOCATIONS_FUNCTIONS_

const highp vec3 LUM = vec3(0.2125, 0.7154, 0.0721);

// The input texel with its centre at c (in texels), premultiplied; nothing beyond the texture.
highp vec4 texelAt(highp vec2 c) {
    highp vec2 t = c / filTextureSize();
    if (filOutside(t)) return vec4(0.0);
    highp vec4 p = texture2D(inputImageTexture, t);
    return vec4(p.rgb * p.a, p.a);
}

// Between the four texels around q (in texels), straight.
highp vec4 sampleAt(highp vec2 q) {
    q -= 0.5;
    highp vec2 b = floor(q);
    highp vec2 d = q - b;
    highp vec4 top = mix(texelAt(b + 0.5), texelAt(b + vec2(1.5, 0.5)), d.x);
    highp vec4 bottom = mix(texelAt(b + vec2(0.5, 1.5)), texelAt(b + vec2(1.5, 1.5)), d.x);
    highp vec4 sum = mix(top, bottom, d.y);
    return sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
}

_COMBINE_

void main() {
    // The input covers the output texel for texel: the samples are found from
    // the centre of the fragment's texel, the distance taken in document pixels.
    highp vec2 here = floor(textureCoordinate * filTextureSize()) + 0.5;
    highp vec2 v = vec2(-cos(angle), sin(angle)) * float(height) * 0.5 * filLevelScale();
    gl_FragColor = combine(texture2D(inputImageTexture, textureCoordinate), sampleAt(here - v), sampleAt(here + v));
}
)";

}  // namespace

void KivReliefOperation::initWithCombination(const char* combine) {
    KivOperation2::init();
    addTextureUniforms();
    for (const QString& name : {kAngle, kHeight, kAmount, kColor}) addUniform(name);
    QString text = QString::fromUtf8(kFragmentShader);
    text.replace(QStringLiteral("_COMBINE_"), QString::fromUtf8(combine));
    setGPUProgramWithFragmentShader(text);
}

CGRect KivReliefOperation::sourceRectFromRect(CGRect rect, int) const {
    const double margin = parameter(kHeight).intValue() + 1;
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivReliefOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivReliefOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivReliefOperation::edgeMode() const { return parameter(kEdgeMode).intValue(); }

int KivReliefOperation::processingMode() const {
    const int mode = KivOperation2::processingMode();
    return mode == KivProcessingModeCPU ? KivProcessingModeGPU : mode;
}

void KivReliefOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(parameter(kAngle).floatValue(), kAngle);
    setUniformInt(parameter(kHeight).intValue(), kHeight);
    setUniformFloat(parameter(kAmount).floatValue(), kAmount);
    setUniformInt(parameter(kColor).intValue(), kColor);
}
