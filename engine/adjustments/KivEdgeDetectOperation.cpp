/*
 * Finds edges in three phases, either in a fragment shader or row by row on the CPU. Phases 1 and
 * 2 are the base class's blur along each axis, and phase 3 turns luminance differences into the
 * drawn edge. The shader and the row functions hold the same formulas, so a change to one has to
 * be made in the other or the two paths will draw different pictures. The geometry methods enlarge
 * the rectangles by what these phases read around a pixel.
 */
#include "engine/adjustments/KivEdgeDetectOperation.h"

#include "engine/graph/KivGaussianBlurOperation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// These names serve as uniform names in the shader, and some also as parameter keys set by the
// filters, so they must match both spellings.
const QString kMipmapBlurRadius = QStringLiteral("mipmapBlurRadius");
const QString kCurveLength = QStringLiteral("curveLength");
const QString kCurveSum = QStringLiteral("curveSum");
const QString kAmount = QStringLiteral("amount");
const QString kThreshold = QStringLiteral("threshold");
const QString kColor = QStringLiteral("color");
const QString kBlack = QStringLiteral("black");

// One program serves all phases and picks its work by the phase uniform. With a curve sum of 0 the
// blur phases copy their input, so the gradient then sees the unblurred pixels. In the last phase
// the threshold acts twice: it raises the least gradient gmin and it is the source of the final
// exponent. At amount 1, a luminance difference of 0.1 gives g = 0.5, which becomes about 0.25 at
// threshold 0 but only about 0.015 at threshold 50, where the exponent is 3.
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

// The row loops below keep their bodies free of branches so that the
// compiler vectorises them; they are built for the widest vectors the
// processor has and give the same floats on each.

// The luminance in 0 … 1 of `count` straight pixels.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void luminanceOfPixels(
    const uint8_t* __restrict from, float* __restrict to, int count) {
    // The weights apply to the colour bytes as stored; the fourth byte, alpha, plays no part.
    for (int x = 0; x < count; ++x) {
        const uint8_t* p = from + x * 4;
        to[x] = (0.2125f * float(p[0]) + 0.7154f * float(p[1]) + 0.0721f * float(p[2])) / 255.0f;
    }
}

// The strongest luminance difference of a pixel's opposite neighbours, made
// steeper by the amount and the threshold's least gradient, in 0 … 1.
// `above`, `here` and `below` hold the rows a pixel wider on both sides.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void gradientsOfRow(
    const float* above, const float* here, const float* below, float* __restrict to, int count, float amount,
    float gmin) {
    for (int x = 0; x < count; ++x) {
        // Four pairs are compared: left and right, above and below, and the two diagonals. Index x
        // runs from 0, so the reads at −1 and at count need the extra pixel on each side.
        float g = std::max(std::max(std::abs(here[x - 1] - here[x + 1]), std::abs(above[x] - below[x])),
                           std::max(std::abs(above[x - 1] - below[x + 1]), std::abs(above[x + 1] - below[x - 1])));
        g = g * amount * 5.0f;
        // Multiplying by g again bends the curve instead of cutting it hard. A g between 0 and
        // gmin gives a negative product.
        g = g * (g - gmin) / (1.0f - gmin);
        // The clamp removes those negative values before the caller raises the row to a power,
        // which for a negative base and a fractional exponent would give NaN.
        to[x] = std::clamp(g, 0.0f, 1.0f);
    }
}

// Each pixel's colour drawn by its gradient: with the pixel's colour or
// grey, darkening towards black or lightening towards white; alpha kept.
template <bool kColoured, bool kBlack>
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void drawGradients(
    const float* __restrict gradients, const uint8_t* __restrict pixel, uint8_t* __restrict to, int count) {
    for (int x = 0; x < count; ++x) {
        const float g = gradients[x];
        for (int c = 0; c < 4; ++c) {
            const float p = float(pixel[x * 4 + c]) / 255.0f;
            // Both flags are template arguments, so this choice is settled at compile time and
            // costs nothing per pixel.
            const float v = kColoured ? (kBlack ? g * p : 1.0f - g * (1.0f - p)) : (kBlack ? g : 1.0f - g);
            // Clamped to 0 … 1 first, then rounded by adding a half and truncating: 0.5 becomes
            // 127.5, then 128.
            const auto byte = uint8_t(int32_t((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f));
            // The fourth channel goes through the same arithmetic, but its result is dropped for
            // the pixel's own alpha.
            to[x * 4 + c] = c == 3 ? pixel[x * 4 + 3] : byte;
        }
    }
}

}  // namespace

int KivEdgeDetectOperation::reach(double radius) {
    // Written as a negation so that NaN also lands here. Without a blur just the gradient's one
    // pixel is left.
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
    // The blur function's source is shared with the base's curve cache and has to be put in before
    // the text is set as the program, since main() calls gaussianPass().
    text.replace(QStringLiteral("_GAUSSIAN_PASS_"), KivGaussCurveCache::gaussianPassFunction());
    setGPUProgramWithFragmentShader(text);
}

// --- Geometry ---------------------------------------------------------------------------------------

// Grown by what the phases read, so that neighbouring tiles meet without a seam.
CGRect KivEdgeDetectOperation::destRectFromRect(CGRect rect) const {
    // A negative inset enlarges the rectangle on all four sides. With no blur a rectangle of 100
    // by 100 becomes 102 by 102.
    const double margin = reach(blurRadius());
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivEdgeDetectOperation::sourceRectFromRect(CGRect rect, int) const { return destRectFromRect(rect); }

CGRect KivEdgeDetectOperation::processingRectFromRect(CGRect rect, int) const { return destRectFromRect(rect); }

std::optional<CGRect> KivEdgeDetectOperation::phaseInputClip(int phase, CGRect clip, int inLevel) const {
    // Phase 3 reads just the direct neighbours, so it needs one pixel more than its clip however
    // large the blur radius is.
    return phase == 3 ? CGRectInset(clip, -1, -1) : KivGaussCurveOperation::phaseInputClip(phase, clip, inLevel);
}

// --- Drawing ----------------------------------------------------------------------------------------

void KivEdgeDetectOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(levelScaledRadius(), kMipmapBlurRadius);
    setUniformFloat(parameter(kAmount).floatValue(), kAmount);
    for (const QString& name : {kThreshold, kColor, kBlack}) setUniformInt(parameter(name).intValue(), name);
    setCurveUniforms();
}

void KivEdgeDetectOperation::finishRow(const RowPass& pass, int y, const float* sums) const {
    // The sums belong to the blur phases; the gradient below reads the input texture itself and
    // ignores them.
    if (pass.phase < 3) {
        KivGaussCurveOperation::finishRow(pass, y, sums);
        return;
    }
    const int width = pass.endX - pass.firstX;
    if (width <= 0) return;
    // The luminance of the rows above, at and below, each a pixel wider on
    // both sides: the texture's edge pixels repeat beyond it.
    thread_local std::vector<float> luminance, gradients;
    // Each of the three rows gets one slot before and one after its width pixels, which
    // gradientsOfRow() reads at −1 and at width. The buffers are kept per thread, so rows can be
    // worked on in parallel without sharing them.
    const std::size_t stride = std::size_t(width) + 2;
    luminance.resize(stride * 3);
    gradients.resize(std::size_t(width));
    for (int r = 0; r < 3; ++r) {
        // At y = 0 the row above is row 0 again, and at the last row the row below is that same
        // row.
        const int row = std::clamp(y + r - 1, 0, pass.height - 1);
        const uint8_t* from = pass.input + std::ptrdiff_t(row) * pass.inputBytesPerRow;
        float* to = luminance.data() + std::size_t(r) * stride + 1;
        luminanceOfPixels(from + std::ptrdiff_t(pass.firstX) * 4, to, width);
        // The outer neighbours are real pixels wherever the texture has them, even outside the
        // pass's range: with firstX = 10 this reads column 9. Just at the texture's border is the
        // edge column used again.
        luminanceOfPixels(from + std::ptrdiff_t(std::max(pass.firstX - 1, 0)) * 4, to - 1, 1);
        luminanceOfPixels(from + std::ptrdiff_t(std::min(pass.endX, pass.width - 1)) * 4, to + width, 1);
    }
    const float* above = luminance.data() + 1;
    const float* here = above + stride;
    const float* below = here + stride;
    const float tn = float(parameter(kThreshold).intValue()) / 100.0f;
    const float power = 1.0f + 4.0f * tn;
    gradientsOfRow(above, here, below, gradients.data(), width, parameter(kAmount).floatValue(),
                   (1.0f + 4.0f * tn) / 255.0f);
    // At threshold 0 the exponent is exactly 1 and would change nothing, so the costly pow is left
    // out.
    if (power != 1.0f)
        for (float& g : gradients) g = std::pow(g, power);
    const bool coloured = parameter(kColor).intValue() == 1;
    const bool black = parameter(kBlack).intValue() == 1;
    const uint8_t* pixel = pass.input + std::ptrdiff_t(y) * pass.inputBytesPerRow + std::ptrdiff_t(pass.firstX) * 4;
    uint8_t* to = pass.output + std::ptrdiff_t(y) * pass.outputBytesPerRow + std::ptrdiff_t(pass.firstX) * 4;
    if (coloured)
        (black ? drawGradients<true, true> : drawGradients<true, false>)(gradients.data(), pixel, to, width);
    else
        (black ? drawGradients<false, true> : drawGradients<false, false>)(gradients.data(), pixel, to, width);
}
