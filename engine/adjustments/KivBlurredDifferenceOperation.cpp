/*
 * Blurs an image in two phases, then sets the unblurred pixel against the blur by a formula the
 * subclass supplies twice: as GLSL for the GPU and as combineRow for the CPU. initWithCombination
 * builds the program and registers its uniforms, so it has to run before setUniforms. The shader's
 * main and finishRow make the same split: plain blur first, the formula in phase 2. A change to
 * one form of a formula needs the same change in the other.
 */
#include "engine/adjustments/KivBlurredDifferenceOperation.h"

#include <cmath>
#include <vector>

namespace {

const QString kCurveLength = QStringLiteral("curveLength");
const QString kCurveSum = QStringLiteral("curveSum");

const char* const kFragmentShader = R"(_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform highp sampler2D inputImageTexture;
uniform highp sampler2D inputImageTexture2;
uniform highp sampler2D inputImageTextureAux;
uniform int textureWidth;
uniform int textureHeight;
uniform int phase;
uniform int curveLength;
uniform highp float curveSum;
uniform highp float amount;
uniform int threshold;

_GAUSSIAN_PASS_
_COMBINE_

void main() {
    highp vec4 blurred = gaussianPass();
    gl_FragColor = phase == 1 ? blurred : combine(texture2D(inputImageTexture2, textureCoordinate2), blurred);
}
)";

}  // namespace

// Builds the shader by replacing its two placeholders. The combine text lands after the uniform
// declarations and before main, so it can read "amount" and "threshold" and be called without a
// prototype. Neither of those two is registered here, though setUniforms writes both;
// extraUniforms is the place to name them.
void KivBlurredDifferenceOperation::initWithCombination(const char* combine, const QStringList& extraUniforms) {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(blurRadiusKey());
    for (const QString& name : extraUniforms) addUniform(name);
    for (const QString& name : {kCurveLength, kCurveSum}) addUniform(name);
    QString text = QString::fromUtf8(kFragmentShader);
    text.replace(QStringLiteral("_GAUSSIAN_PASS_"), KivGaussCurveCache::gaussianPassFunction());
    text.replace(QStringLiteral("_COMBINE_"), QString::fromUtf8(combine));
    setGPUProgramWithVertexShader(twoInputVertexShader(), text);
}

// --- Geometry ---------------------------------------------------------------------------------------

CGRect KivBlurredDifferenceOperation::destRectFromRect(CGRect rect) const {
    // Negative insets grow the rectangle. Rounding up keeps the margin whole: a radius of 2.3
    // gives 3, so a 10 × 10 rectangle becomes 16 × 16.
    const double margin = std::ceil(blurRadius());
    return CGRectInset(rect, -margin, -margin);
}

// Grows by the exact radius, not the rounded one, so a radius of 2.3 asks for 2.3 pixels more on
// each side. The index argument is ignored.
CGRect KivBlurredDifferenceOperation::sourceRectFromRect(CGRect rect, int) const {
    return CGRectInset(rect, -blurRadius(), -blurRadius());
}

CGRect KivBlurredDifferenceOperation::processingRectFromRect(CGRect rect, int) const { return destRectFromRect(rect); }

// --- Drawing ----------------------------------------------------------------------------------------

void KivBlurredDifferenceOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    // The shader gets the radius scaled for the current level, while the rectangles above use the
    // unscaled one.
    setUniformFloat(levelScaledRadius(), blurRadiusKey());
    setUniformFloat(parameter(QStringLiteral("amount")).floatValue(), QStringLiteral("amount"));
    setUniformInt(parameter(QStringLiteral("threshold")).intValue(), QStringLiteral("threshold"));
    setCurveUniforms();
}

// Phase 1, or a row without sums or without an original, takes the base's plain finish. Otherwise
// the sums become straight colours in a scratch row, which combineRow sets against the original.
void KivBlurredDifferenceOperation::finishRow(const RowPass& pass, int y, const float* sums) const {
    if (pass.phase != 2 || !sums || !pass.original) {
        KivGaussCurveOperation::finishRow(pass, y, sums);
        return;
    }
    const int width = pass.endX - pass.firstX;
    // One scratch row per thread lets threads finish rows at the same time and reuse the memory.
    // It is resized at each call because the width may differ.
    thread_local std::vector<float> blurred;
    blurred.resize(std::size_t(width) * 4);
    KivGaussianPassLoops::straightRow(sums, blurred.data(), width);
    // The scratch row starts at firstX, but the image rows start at column 0, so only the image
    // pointers are shifted. With firstX 10 and endX 50, 40 pixels are combined from byte 40 of the
    // row.
    const std::ptrdiff_t first = std::ptrdiff_t(pass.firstX) * 4;
    combineRow(pass.original + std::ptrdiff_t(y) * pass.originalBytesPerRow + first, blurred.data(),
               pass.output + std::ptrdiff_t(y) * pass.outputBytesPerRow + first, width);
}
