/*
 * Blurs an image in two passes, along the rows when the phase is 1 and along the columns when it
 * is 2, either with a fragment shader or with a CPU loop that follows the same formula. Both draw
 * on one cached curve of weights, rebuilt when the level-scaled radius changes. processGPU is the
 * entry for both: it fetches the curve, then either hands over to processCPU or binds the curve as
 * the auxiliary texture and draws. The CPU route shares its buffers and stage number with
 * processCore through members, so one operation can run only one pass at a time.
 */
#include "engine/adjustments/KivGaussianBlurOperation.h"

#include "engine/graph/KivGaussCurve.h"

#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Color.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace {

// These strings serve both as parameter keys and, apart from kSourceOffset and kEdgeMode, as the
// uniform names in the shader text below, so a change here needs the same change there.
const QString kRadius = QStringLiteral("radius");
const QString kHardness = QStringLiteral("hardness");
const QString kInvertAlpha = QStringLiteral("invertAlpha");
const QString kSourceOffset = QStringLiteral("sourceOffset");
const QString kEdgeMode = QStringLiteral("edgeMode");
const QString kPhase = QStringLiteral("phase");
const QString kTextureWidth = QStringLiteral("textureWidth");
const QString kTextureHeight = QStringLiteral("textureHeight");
const QString kCurveLength = QStringLiteral("curveLength");
const QString kCurveSum = QStringLiteral("curveSum");

// The longest curve one draw walks (a radius of 4094 pixels).
constexpr int kMaxCurveLength = 4096;

// Colours are summed premultiplied, so transparent pixels lend no colour, and are divided by the
// summed alpha at the end. Each weight is a 16-bit number split over two bytes: red 128 and green
// 0 give 128 * 256 / 65535, about 0.5. The centre counts once with weight 1 and the later weights
// count on both sides, hence the divider 2 * curveSum + 1. Alpha is inverted in phase 1 only, as a
// second inversion would undo the first, and hardness acts in phase 2 only.
const char* const kFragmentShader = R"(_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp sampler2D inputImageTextureAux;
uniform int textureWidth;
uniform int textureHeight;
uniform highp float radius;
uniform highp float hardness;
uniform int invertAlpha;
uniform int phase;
uniform int curveLength;
uniform highp float curveSum;

highp vec4 premultipliedAt(highp vec2 at) {
    highp vec4 p = texture2D(inputImageTexture, at);
    if (phase == 1 && invertAlpha == 1) p.a = 1.0 - p.a;
    return vec4(p.rgb * p.a, p.a);
}

void main() {
    highp float divider = 2.0 * curveSum + 1.0;
    highp vec2 step = phase == 1 ? vec2(1.0 / float(textureWidth), 0.0) : vec2(0.0, 1.0 / float(textureHeight));
    highp vec4 sum = premultipliedAt(textureCoordinate) / divider;
    highp float n = float(curveLength);
    for (int i = 1; i < _MAX_CURVE_LENGTH_; i++) {
        if (i >= curveLength) break;
        highp vec4 texel = texture2D(inputImageTextureAux, vec2((float(i) + 0.5) / n, 0.0));
        highp float weight = texel.r / 257.0 * 256.0 + texel.g / 257.0;
        highp vec2 offset = float(i) * step;
        sum += weight * (premultipliedAt(textureCoordinate - offset) + premultipliedAt(textureCoordinate + offset)) /
               divider;
    }
    highp vec4 result = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
    if (phase == 2 && hardness > 0.0) result.a = result.a / (1.0 - hardness);
    gl_FragColor = result;
}
)";

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
long roundHalfAway(double v) { return std::lround(v); }

// The nearest byte of a value in 0 … 1 (halves up), clamped.
inline uint8_t byteOf(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// --- The curve ------------------------------------------------------------------------------------

std::vector<uint16_t> KivGaussianBlurOperation::gaussianCurveWeights(float radius, float* curveSum) {
    // The cap is the same constant that bounds the shader's loop, so a curve is not longer than
    // one draw can walk.
    return KivGaussCurve::weights(radius, kMaxCurveLength, curveSum);
}

std::shared_ptr<KivStorage2> KivGaussianBlurOperation::gaussianCurveStorageWithRadius(float radius, float* curveSum) {
    return KivGaussCurve::storageWithWeights(gaussianCurveWeights(radius, curveSum));
}

// --- Set-up -----------------------------------------------------------------------------------------

KivGaussianBlurOperation::~KivGaussianBlurOperation() {
    // The curve belongs to this operation, which releases its pixels itself instead of leaving
    // that to the last holder of the pointer.
    if (gaussCurveStorage_) gaussCurveStorage_->cleanup();
}

void KivGaussianBlurOperation::init() {
    KivOperation2::init();
    for (const QString& name : {kTextureWidth, kTextureHeight, kRadius, kHardness, kInvertAlpha, kPhase, kCurveLength,
                                kCurveSum})
        addUniform(name);
    // The loop bound must be a literal in the shader, so the placeholder is filled in before the
    // text is handed over. The loop then leaves early at curveLength.
    QString text = QString::fromUtf8(kFragmentShader);
    text.replace(QStringLiteral("_MAX_CURVE_LENGTH_"), QString::number(kMaxCurveLength));
    setGPUProgramWithFragmentShader(text);
}

// --- Geometry ---------------------------------------------------------------------------------------

CGRect KivGaussianBlurOperation::destRectFromRect(CGRect rect) const {
    // The margin is rounded up so that a fractional radius still gets its outermost pixel. With a
    // radius of 20.3, a 100 x 50 rectangle at (0, 0) becomes 142 x 92 at (-21, -21).
    const double margin = std::ceil(parameter(kRadius).doubleValue());
    CGRect grown = CGRectInset(rect, -margin, -margin);
    if (hasParameter(kSourceOffset)) {
        const CGPoint offset = parameter(kSourceOffset).pointValue();
        // The offset is subtracted here and added in sourceRectFromRect, because the two methods
        // map in opposite directions.
        grown = CGRectOffset(grown, -offset.x, -offset.y);
    }
    return grown;
}

CGRect KivGaussianBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    const double radius = parameter(kRadius).doubleValue();
    CGRect grown = CGRectInset(rect, -radius, -radius);
    if (hasParameter(kSourceOffset)) {
        const CGPoint offset = parameter(kSourceOffset).pointValue();
        // The source moves by whole pixels: with a radius of 20 and an offset of (2.5, -2.5), a
        // rectangle at (0, 0) starts at (-17, -23).
        grown = CGRectOffset(grown, double(roundHalfAway(offset.x)), double(roundHalfAway(offset.y)));
    }
    return grown;
}

CGRect KivGaussianBlurOperation::processingRectFromRect(CGRect rect, int) const {
    const double margin = std::ceil(parameter(kRadius).doubleValue());
    return CGRectInset(rect, -margin, -margin);
}

int KivGaussianBlurOperation::edgeMode() const { return parameter(kEdgeMode).intValue(); }

int KivGaussianBlurOperation::processingMode() const {
    const int mode = KivOperation2::processingMode();
    // The CPU mode is reported as GPU because processGPU is where the curve is prepared and where
    // the choice of processCPU is made.
    return mode == KivProcessingModeCPU ? KivProcessingModeGPU : mode;
}

// --- The weights' cache -------------------------------------------------------------------------------

float KivGaussianBlurOperation::levelScaledRadius() const {
    // A mipmap level below 1 counts as 1. The cache, the uniform and the weights all take the
    // radius from here, so they agree on the scale of the input.
    return static_cast<float>(value(parameter(kRadius).doubleValue(), std::max(mipmapLevelOfInputStorage(), 1)));
}

const std::shared_ptr<KivStorage2>& KivGaussianBlurOperation::gaussCurveStorage() {
    const float radius = levelScaledRadius();
    // The exact float comparison is enough, since an unchanged radius and level give the same
    // float again. Storage, curveSum_ and curveWeights_ must be replaced together, as the shader
    // reads the first two and the CPU loop the last two. The old storage is cleaned up at once, so
    // a curve obtained earlier must not be used after the radius changes.
    if (!gaussCurveStorage_ || gaussRadius_ != radius) {
        gaussRadius_ = radius;
        if (gaussCurveStorage_) gaussCurveStorage_->cleanup();
        gaussCurveStorage_ = gaussianCurveStorageWithRadius(radius, &curveSum_);
        curveWeights_ = gaussianCurveWeights(radius, nullptr);
    }
    return gaussCurveStorage_;
}

// --- Drawing ----------------------------------------------------------------------------------------

bool KivGaussianBlurOperation::onTheCPU() const {
    // A value set on this operation wins; without one the context decides.
    return onTheCPU_ ? *onTheCPU_ : KivGPUContext::rendersOnTheCPU();
}

void KivGaussianBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformInt(parameter(kPhase).intValue(), kPhase);
    setUniformInt(parameter(kTextureWidth).intValue(), kTextureWidth);
    setUniformInt(parameter(kTextureHeight).intValue(), kTextureHeight);
    // The radius goes over scaled to the mipmap level, not as the parameter holds it. The curve's
    // length and sum are parameters that processGPU fills in before it draws.
    setUniformFloat(levelScaledRadius(), kRadius);
    setUniformFloat(parameter(kHardness).floatValue(), kHardness);
    setUniformInt(parameter(kInvertAlpha).intValue(), kInvertAlpha);
    setUniformInt(parameter(kCurveLength).intValue(), kCurveLength);
    setUniformFloat(parameter(kCurveSum).floatValue(), kCurveSum);
}

void KivGaussianBlurOperation::processGPU() {
    const auto curve = gaussCurveStorage();
    if (!curve) return;
    if (onTheCPU()) {
        processCPU();
        return;
    }
    // The curve must be in video memory and bound before the base class draws, and its length and
    // sum must belong to that same curve.
    curve->moveToVRAM();
    setAuxStorage(curve);
    setParameter(curve->width(), kCurveLength);
    setParameter(curveSum_, kCurveSum);
    KivOperation2::processGPU();
    // The curve is unbound after the draw, so the operation does not keep a replaced curve as its
    // auxiliary input.
    setAuxStorage(nullptr);
}

void KivGaussianBlurOperation::processCPU() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    // Missing storages, half-packed ones and formats other than RGBA8 end the pass with the output
    // untouched.
    if (!input || !output || input->halfPacked() || output->halfPacked()) return;
    if (input->format() != KivPixelFormat::RGBA8 || output->format() != KivPixelFormat::RGBA8) return;
    if (!gaussCurveStorage()) return;
    // The graph hands both over locked; a caller of its own may not.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!input->data8() || !output->data8()) return;

    Pass& pass = pass_;
    // The common size of both storages bounds the loops, so neither is read or written outside its
    // pixels.
    pass.width = std::min(input->width(), output->width());
    pass.height = std::min(input->height(), output->height());
    pass.alongY = parameter(kPhase).intValue() == 2;
    pass.invertAlpha = !pass.alongY && parameter(kInvertAlpha).intValue() == 1;
    pass.hardness = pass.alongY ? parameter(kHardness).floatValue() : 0.0f;
    // The divider takes the unquantised sum, the weights their 16-bit values, as the program does.
    const float divider = 2.0f * curveSum_ + 1.0f;
    // The centre weight is taken as exactly 1, whatever the curve stores there. With a curveSum of
    // 0.8 the divider is 2.6, and the centre ends up at about 0.385.
    pass.kernel.resize(curveWeights_.size());
    for (std::size_t i = 0; i < curveWeights_.size(); ++i)
        pass.kernel[i] = (i == 0 ? 1.0f : float(curveWeights_[i]) / 65535.0f) / divider;
    pass.premultiplied.resize(static_cast<std::size_t>(pass.width) * static_cast<std::size_t>(pass.height) * 4);

    // The whole worker pool, as the compositor takes it: the user waits on this pass.
    const int cores = std::max({KivStorageManager::sharedInstance().cpuCores(), static_cast<int>(dispatchWorkerCount()), 1});
    // Stage 0 must be finished for the whole image before stage 1 starts, because the vertical
    // pass reads rows that other cores have prepared. This relies on processOnCores returning only
    // when its cores are done.
    stage_ = 0;
    processOnCores(cores);
    stage_ = 1;
    processOnCores(cores);
    // The output now holds blurred pixels, so a single colour noted for it no longer applies.
    output->setPlainColor(std::nullopt);
}

void KivGaussianBlurOperation::processCore(int core, int cores) {
    Pass& pass = pass_;
    const int width = pass.width;
    const int height = pass.height;
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    // Bands of rows, dealt round the cores.
    constexpr int kRows = 16;
    // With 4 cores, core 1 takes bands 1, 5, 9 and so on, which are rows 16 to 31, 80 to 95 and
    // onwards. No two cores write the same row, so no lock is needed. A core count below 1 makes
    // one call do every band.
    const int step = cores < 1 ? 1 : cores;
    const int first = cores < 1 ? 0 : core;
    if (stage_ == 0) {
        const auto& input = inputStorage1();
        for (int band = first; band * kRows < height; band += step) {
            for (int y = band * kRows; y < std::min(height, (band + 1) * kRows); ++y) {
                const uint8_t* from = input->data8() + static_cast<std::ptrdiff_t>(y) * input->bytesPerRow();
                float* to = pass.premultiplied.data() + static_cast<std::size_t>(y) * rowFloats;
                for (int x = 0; x < width; ++x) {
                    float alpha = float(from[x * 4 + 3]) / 255.0f;
                    if (pass.invertAlpha) alpha = 1.0f - alpha;
                    for (int c = 0; c < 3; ++c) to[x * 4 + c] = float(from[x * 4 + c]) / 255.0f * alpha;
                    to[x * 4 + 3] = alpha;
                }
            }
        }
        return;
    }
    const auto& output = outputStorage();
    const int taps = static_cast<int>(pass.kernel.size());
    // The scratch rows are local to the call, so each core has its own.
    std::vector<float> sum(rowFloats);
    std::vector<float> padded;
    for (int band = first; band * kRows < height; band += step) {
        for (int y = band * kRows; y < std::min(height, (band + 1) * kRows); ++y) {
            const float* row = pass.premultiplied.data() + static_cast<std::size_t>(y) * rowFloats;
            if (pass.alongY) {
                // Whole rows above and below, weighted: the texture's edge repeats at the ends.
                for (std::size_t k = 0; k < rowFloats; ++k) sum[k] = pass.kernel[0] * row[k];
                for (int i = 1; i < taps; ++i) {
                    const float w = pass.kernel[static_cast<std::size_t>(i)];
                    const float* above =
                        pass.premultiplied.data() + static_cast<std::size_t>(std::max(y - i, 0)) * rowFloats;
                    const float* below =
                        pass.premultiplied.data() + static_cast<std::size_t>(std::min(y + i, height - 1)) * rowFloats;
                    for (std::size_t k = 0; k < rowFloats; ++k) sum[k] += w * (above[k] + below[k]);
                }
            } else {
                // The row with its edge pixels repeated beyond both ends, so every tap is a plain offset.
                const std::size_t margin = static_cast<std::size_t>(taps - 1) * 4;
                // With 4 taps and a width of 10, the margin is 12 floats on each side and the
                // padded row holds 64.
                padded.resize(rowFloats + 2 * margin);
                for (std::size_t k = 0; k < margin; k += 4) {
                    std::copy(row, row + 4, padded.begin() + static_cast<std::ptrdiff_t>(k));
                    std::copy(row + rowFloats - 4, row + rowFloats,
                              padded.begin() + static_cast<std::ptrdiff_t>(margin + rowFloats + k));
                }
                std::copy(row, row + rowFloats, padded.begin() + static_cast<std::ptrdiff_t>(margin));
                const float* centre = padded.data() + margin;
                for (std::size_t k = 0; k < rowFloats; ++k) sum[k] = pass.kernel[0] * centre[k];
                for (int i = 1; i < taps; ++i) {
                    const float w = pass.kernel[static_cast<std::size_t>(i)];
                    const float* left = centre - static_cast<std::ptrdiff_t>(i) * 4;
                    const float* right = centre + static_cast<std::ptrdiff_t>(i) * 4;
                    for (std::size_t k = 0; k < rowFloats; ++k) sum[k] += w * (left[k] + right[k]);
                }
            }
            uint8_t* to = output->data8() + static_cast<std::ptrdiff_t>(y) * output->bytesPerRow();
            for (int x = 0; x < width; ++x) {
                const float* s = sum.data() + x * 4;
                float alpha = s[3];
                // Nothing visible reached this pixel; it is written as transparent black, which
                // also avoids dividing by a zero alpha.
                if (alpha <= 0.0f) {
                    to[x * 4 + 0] = to[x * 4 + 1] = to[x * 4 + 2] = to[x * 4 + 3] = 0;
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                    to[x * 4 + c] = byteOf(s[c] / alpha);
                // Hardness comes after the colours are divided, since they need the alpha they
                // were summed with. A hardness of 0.5 turns an alpha of 0.3 into 0.6, stored as
                // 153, and byteOf clamps what goes beyond 1.
                if (pass.hardness > 0.0f) alpha /= (1.0f - pass.hardness);
                to[x * 4 + 3] = byteOf(alpha);
            }
        }
    }
}
