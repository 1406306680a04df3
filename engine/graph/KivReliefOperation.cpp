/*
 * Compares the input at two points on opposite sides of each pixel and leaves the final formula to
 * a subclass, which supplies it twice: as GLSL for the program and as combineRow for the CPU.
 * processGPU tries the CPU path first when pixel loops are asked for. There runOnTheCPU stores the
 * offset in vx_ and vy_, and processCore turns it into fixed weights, mixes both samples for a row
 * and passes them to combineRow. Both paths must keep the same arithmetic, or the result would
 * depend on the renderer.
 */
#include "engine/graph/KivReliefOperation.h"

#include "engine/graph/KivPixelLoops.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kAngle = QStringLiteral("angle");
const QString kHeight = QStringLiteral("height");
const QString kAmount = QStringLiteral("amount");
const QString kColor = QStringLiteral("color");
const QString kEdgeMode = QStringLiteral("edgeMode");

// The subclass's function lands after the uniforms and LUM, which it may read, and before main,
// which calls it. Texels are mixed premultiplied and then divided by the mixed alpha, so clear
// neighbours lend no colour to an edge.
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
    // The samples lie only half the height away, so this is generous: a height of 10 gives a
    // margin of 11 for points 5 document pixels off and their bilinear neighbours.
    const double margin = parameter(kHeight).intValue() + 1;
    return CGRectInset(rect, -margin, -margin);
}

// The two points are symmetric, so a changed input pixel reaches as far as an output pixel reads;
// the level passed here is ignored.
CGRect KivReliefOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivReliefOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivReliefOperation::edgeMode() const { return parameter(kEdgeMode).intValue(); }

int KivReliefOperation::processingMode() const {
    const int mode = KivOperation2::processingMode();
    // CPU mode is turned into GPU mode so that processGPU is still the place that chooses between
    // the loops and the program.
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

// --- The program's work on the CPU ---------------------------------------------------------

void KivReliefOperation::processGPU() {
    if (pixelLoopsOnTheCPU() && runOnTheCPU()) return;
    KivOperation2::processGPU();
}

bool KivReliefOperation::runOnTheCPU() {
    return KivPixelLoops::runTexelForTexel(*this, [this] {
        const KivStorage2& output = *outputStorage();
        const CGRect out = output.untrimmedRectInDocumentSpace();
        // Written as negated comparisons so that a NaN size is refused too, along with the zero
        // that would be divided by below.
        if (!(out.size.width > 0) || !(out.size.height > 0)) return false;
        // The distance in document pixels, as texels of the output's level.
        const double angle = double(parameter(QStringLiteral("angle")).floatValue());
        const double length = double(parameter(QStringLiteral("height")).intValue()) * 0.5;
        // With angle 0, height 10 and an output 256 texels wide over 512 document pixels, length
        // is 5 and vx_ is -2.5.
        vx_ = -std::cos(angle) * length * output.width() / out.size.width;
        vy_ = std::sin(angle) * length * output.height() / out.size.height;
        return std::isfinite(vx_) && std::isfinite(vy_);
    });
}

void KivReliefOperation::processCore(int core, int cores) {
    const KivStorage2& input = *inputStorage1();
    KivStorage2& output = *outputStorage();
    const int width = output.width(), height = output.height();
    if (width <= 0 || height <= 0) return;
    // A sample at offset o from a pixel's centre mixes the four texels from
    // floor(o) on by the fraction of o; texels beyond the input are clear.
    struct Sample {
        int dx = 0, dy = 0;
        float w[4] = {0, 0, 0, 0};
    };
    // Splits an offset into a whole texel step and four weights that add up to 1. An offset of 2.5
    // across and 0 down gives dx 2 and weights 0.5, 0.5, 0, 0. Floor, not truncation, keeps the
    // fraction from 0 up to 1 for negative offsets as well.
    const auto sampleAt = [](double ox, double oy) {
        // To a 4096th of a texel, as a sampler resolves its coordinates: an
        // angle of 90° leaves no sliver of a weight on the texels beside.
        ox = std::round(ox * 4096) / 4096;
        oy = std::round(oy * 4096) / 4096;
        Sample s;
        const double bx = std::floor(ox), by = std::floor(oy);
        const float fx = float(ox - bx), fy = float(oy - by);
        s.dx = int(bx);
        s.dy = int(by);
        s.w[0] = (1 - fx) * (1 - fy);
        s.w[1] = fx * (1 - fy);
        s.w[2] = (1 - fx) * fy;
        s.w[3] = fx * fy;
        return s;
    };
    const Sample samples[2] = {sampleAt(-vx_, -vy_), sampleAt(vx_, vy_)};
    const uint8_t* source = input.data8();
    const std::ptrdiff_t sourceRow = input.bytesPerRow();
    // Each call has its own row buffers, so cores never share scratch space.
    std::vector<float> mixed[2] = {std::vector<float>(std::size_t(width) * 4), std::vector<float>(std::size_t(width) * 4)};
    const PixelSpan span = drawClipPixels(width, height);
    forEachRowOfCore(core, cores, height, [&](int y) {
        if (y < span.firstY || y >= span.endY) return;
        for (int i = 0; i < 2; ++i) {
            const Sample& s = samples[i];
            float* to = mixed[i].data();
            for (int x = span.firstX; x < span.endX; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    // The low bit of k picks the column and the high bit the row, in the order the
                    // weights were stored: k = 2 is the left texel of the lower row.
                    const int tx = x + s.dx + (k & 1), ty = y + s.dy + (k >> 1);
                    // The output's width and height bound the reads from the input too, so the
                    // input must be at least as large. A skipped texel adds nothing, which is the
                    // same as mixing in transparent black.
                    if (tx < 0 || ty < 0 || tx >= width || ty >= height || s.w[k] == 0.0f) continue;
                    const uint8_t* p = source + std::ptrdiff_t(ty) * sourceRow + std::ptrdiff_t(tx) * 4;
                    const float a = s.w[k] * float(p[3]);
                    for (int c = 0; c < 3; ++c) sum[c] += a * float(p[c]);
                    sum[3] += a;
                }
                float* p = to + std::size_t(x) * 4;
                // Nothing but clear texels: the division below would be by zero, and the shader
                // gives zeros here as well.
                if (sum[3] <= 0.0f) {
                    p[0] = p[1] = p[2] = p[3] = 0.0f;
                    continue;
                }
                // Half opaque red and half clear gives sum[0] = 32512.5 and sum[3] = 127.5, so red
                // comes out as 1 and alpha as 0.5.
                for (int c = 0; c < 3; ++c) p[c] = sum[c] / sum[3] / 255.0f;
                p[3] = sum[3] / 255.0f;
            }
        }
        // One offset serves bytes and floats alike, since both hold four values a pixel.
        // combineRow therefore starts at the span's first pixel, and pixels outside the span are
        // not written.
        const std::size_t first = std::size_t(span.firstX) * 4;
        combineRow(source + std::ptrdiff_t(y) * sourceRow + std::ptrdiff_t(first), mixed[0].data() + first,
                   mixed[1].data() + first, output.data8() + std::ptrdiff_t(y) * output.bytesPerRow() + std::ptrdiff_t(first),
                   span.endX - span.firstX);
    });
}
