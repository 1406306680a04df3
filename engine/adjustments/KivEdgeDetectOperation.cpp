#include "engine/adjustments/KivEdgeDetectOperation.h"

#include "engine/adjustments/KivGaussianBlurOperation.h"

namespace {

const QString kMipmapBlurRadius = QStringLiteral("mipmapBlurRadius");
const QString kCurveLength = QStringLiteral("curveLength");
const QString kCurveSum = QStringLiteral("curveSum");
const QString kAmount = QStringLiteral("amount");
const QString kThreshold = QStringLiteral("threshold");
const QString kColor = QStringLiteral("color");
const QString kBlack = QStringLiteral("black");

const char* const kFragmentShader = R"(_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp sampler2D inputImageTextureAux;
uniform int textureWidth;
uniform int textureHeight;
uniform int phase;
uniform int curveLength;
uniform highp float curveSum;
uniform highp float amount;
uniform int threshold;
uniform int color;
uniform int black;

_GAUSSIAN_PASS_

const highp vec3 LUM = vec3(0.2125, 0.7154, 0.0721);

highp float lumAt(highp vec2 texel, highp float dx, highp float dy) {
    return dot(texture2D(inputImageTexture, textureCoordinate + vec2(dx, dy) * texel).rgb, LUM);
}

void main() {
    if (phase < 3) {
        gl_FragColor = curveSum == 0.0 ? texture2D(inputImageTexture, textureCoordinate) : gaussianPass();
        return;
    }
    highp vec2 texel = vec2(1.0 / float(textureWidth), 1.0 / float(textureHeight));
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float g = max(max(abs(lumAt(texel, -1.0, 0.0) - lumAt(texel, 1.0, 0.0)),
                            abs(lumAt(texel, 0.0, -1.0) - lumAt(texel, 0.0, 1.0))),
                        max(abs(lumAt(texel, -1.0, -1.0) - lumAt(texel, 1.0, 1.0)),
                            abs(lumAt(texel, 1.0, -1.0) - lumAt(texel, -1.0, 1.0))));
    highp float tn = float(threshold) / 100.0;
    g = g * amount * 5.0;
    highp float gmin = (1.0 + 4.0 * tn) / 255.0;
    g = g * (g - gmin) / (1.0 - gmin);
    g = pow(clamp(g, 0.0, 1.0), 1.0 + 4.0 * tn);
    highp vec3 rgb;
    if (color == 1) rgb = black == 1 ? g * p.rgb : 1.0 - g * (1.0 - p.rgb);
    else rgb = black == 1 ? vec3(g) : vec3(1.0 - g);
    gl_FragColor = vec4(rgb, p.a);
}
)";

}  // namespace

int KivEdgeDetectOperation::reach(double radius) {
    if (!(radius > 0)) return 1;
    float sum = 0;
    const auto curve = KivGaussianBlurOperation::gaussianCurveWeights(static_cast<float>(radius), &sum);
    // n − 1 texels of the curve beyond the centre, and one for the gradient.
    return static_cast<int>(curve.size());
}

void KivEdgeDetectOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    for (const QString& name : {kMipmapBlurRadius, kCurveLength, kCurveSum, kAmount, kThreshold, kColor, kBlack})
        addUniform(name);
    QString text = QString::fromUtf8(kFragmentShader);
    text.replace(QStringLiteral("_GAUSSIAN_PASS_"), KivGaussCurveCache::gaussianPassFunction());
    setGPUProgramWithFragmentShader(text);
}

// --- Geometry ---------------------------------------------------------------------------------------

// Grown by what the phases read, so that neighbouring tiles meet without a seam.
CGRect KivEdgeDetectOperation::destRectFromRect(CGRect rect) const {
    const double margin = reach(blurRadius());
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivEdgeDetectOperation::sourceRectFromRect(CGRect rect, int) const { return destRectFromRect(rect); }

CGRect KivEdgeDetectOperation::processingRectFromRect(CGRect rect, int) const { return destRectFromRect(rect); }

// --- Drawing ----------------------------------------------------------------------------------------

void KivEdgeDetectOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(levelScaledRadius(), kMipmapBlurRadius);
    setUniformFloat(parameter(kAmount).floatValue(), kAmount);
    for (const QString& name : {kThreshold, kColor, kBlack}) setUniformInt(parameter(name).intValue(), name);
    setCurveUniforms();
}
