/*
 * Blurs an image in two one-dimensional passes, along x in phase 1 and along y in phase 2, by
 * shader or by CPU loops. processGPU() leads to both: it fetches the curve for the radius at the
 * input's level, then either hands over to processCPU() or draws with the curve as auxiliary
 * texture. The cached texture, its sum and the 16-bit weights belong to one radius and are
 * replaced together. processCPU() fills span_, loops_ and hardness_ before processCore() reads
 * them for its share of the rows.
 */
#include "engine/graph/KivGaussianBlurOperation.h"

#include "engine/graph/KivGaussCurve.h"
#include "engine/graph/KivPixelLoops.h"

#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/Color.h"

#include <algorithm>
#include <cmath>

namespace {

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

// The shares of a CPU pass each core is given.
constexpr int kSharesPerCore = 4;

// Red and green arrive as byte / 255, so the weight works out as (256 · high + low) / 65535: bytes
// 128 and 0 give 32768 / 65535, about 0.5. Alpha is inverted in phase 1 alone, as phase 2 reads
// the averaged result, and hardness acts in phase 2 alone. A zero alpha sum gives clear pixels
// instead of a division by zero.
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

long roundHalfAway(double v) { return std::lround(v); }

}  // namespace

// --- The curve ------------------------------------------------------------------------------------

std::vector<uint16_t> KivGaussianBlurOperation::gaussianCurveWeights(float radius, float* curveSum) {
    return KivGaussCurve::weights(radius, kMaxCurveLength, curveSum);
}

std::shared_ptr<KivStorage2> KivGaussianBlurOperation::gaussianCurveStorageWithRadius(float radius, float* curveSum) {
    return KivGaussCurve::storageWithWeights(gaussianCurveWeights(radius, curveSum));
}

// --- Set-up -----------------------------------------------------------------------------------------

KivGaussianBlurOperation::~KivGaussianBlurOperation() {
    // The cached storage is cleaned up even if a caller still holds a pointer from
    // gaussCurveStorage().
    if (gaussCurveStorage_) gaussCurveStorage_->cleanup();
}

void KivGaussianBlurOperation::init() {
    KivOperation2::init();
    for (const QString& name : {kTextureWidth, kTextureHeight, kRadius, kHardness, kInvertAlpha, kPhase, kCurveLength,
                                kCurveSum})
        addUniform(name);
    QString text = QString::fromUtf8(kFragmentShader);
    // GLSL ES loops need a constant bound, so the limit goes into the text before it is compiled;
    // curveLength ends the loop earlier.
    text.replace(QStringLiteral("_MAX_CURVE_LENGTH_"), QString::number(kMaxCurveLength));
    setGPUProgramWithFragmentShader(text);
}

// --- Geometry ---------------------------------------------------------------------------------------

CGRect KivGaussianBlurOperation::destRectFromRect(CGRect rect) const {
    const double margin = std::ceil(parameter(kRadius).doubleValue());
    CGRect grown = CGRectInset(rect, -margin, -margin);
    if (hasParameter(kSourceOffset)) {
        const CGPoint offset = parameter(kSourceOffset).pointValue();
        // The result moves against the offset: with radius 2.5 and offset x 10, the span 0 to 20
        // grows to −3 to 23 and lands at −13 to 13.
        grown = CGRectOffset(grown, -offset.x, -offset.y);
    }
    return grown;
}

CGRect KivGaussianBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    const double radius = parameter(kRadius).doubleValue();
    CGRect grown = CGRectInset(rect, -radius, -radius);
    if (hasParameter(kSourceOffset)) {
        const CGPoint offset = parameter(kSourceOffset).pointValue();
        // The reverse direction of destRectFromRect(): the offset is added, in whole pixels, 2.5
        // becoming 3 and −2.5 becoming −3.
        grown = CGRectOffset(grown, double(roundHalfAway(offset.x)), double(roundHalfAway(offset.y)));
    }
    return grown;
}

CGRect KivGaussianBlurOperation::processingRectFromRect(CGRect rect, int) const {
    const double margin = std::ceil(parameter(kRadius).doubleValue());
    return CGRectInset(rect, -margin, -margin);
}

// Phase 2 averages rows above and below the clip, so its input has to hold those too. A
// level-scaled radius of 2.5 has 4 weights and a reach of 3, so rows 10 to 20 widen to 7 to 23.
// Taking the count from the weights applies the length limit as well.
std::optional<CGRect> KivGaussianBlurOperation::phaseInputClip(int phase, CGRect clip, int inLevel) const {
    if (phase != 2) return std::nullopt;
    const float radius = static_cast<float>(value(parameter(kRadius).doubleValue(), std::max(inLevel, 1)));
    const double reach = std::max(int(gaussianCurveWeights(radius, nullptr).size()) - 1, 0);
    return CGRectInset(clip, 0, -reach);
}

int KivGaussianBlurOperation::edgeMode() const { return parameter(kEdgeMode).intValue(); }

int KivGaussianBlurOperation::processingMode() const {
    const int mode = KivOperation2::processingMode();
    // CPU mode is reported as GPU because processGPU() serves both paths and calls processCPU()
    // itself.
    return mode == KivProcessingModeCPU ? KivProcessingModeGPU : mode;
}

// --- The weights' cache -------------------------------------------------------------------------------

float KivGaussianBlurOperation::levelScaledRadius() const {
    return static_cast<float>(value(parameter(kRadius).doubleValue(), std::max(mipmapLevelOfInputStorage(), 1)));
}

const std::shared_ptr<KivStorage2>& KivGaussianBlurOperation::gaussCurveStorage() {
    const float radius = levelScaledRadius();
    // The radius is compared exactly, so a small change also rebuilds the curve. A failed build
    // leaves a null texture, and the next call tries again.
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
    return onTheCPU_ ? *onTheCPU_ : KivGPUContext::rendersOnTheCPU();
}

void KivGaussianBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformInt(parameter(kPhase).intValue(), kPhase);
    setUniformInt(parameter(kTextureWidth).intValue(), kTextureWidth);
    setUniformInt(parameter(kTextureHeight).intValue(), kTextureHeight);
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
    curve->moveToVRAM();
    setAuxStorage(curve);
    // setUniforms() reads these two parameters, so they have to be stored before the draw.
    setParameter(curve->width(), kCurveLength);
    setParameter(curveSum_, kCurveSum);
    KivOperation2::processGPU();
    // The curve is let go after the draw, since the cache cleans it up when the radius changes.
    setAuxStorage(nullptr);
}

void KivGaussianBlurOperation::processCPU() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    if (!KivPixelLoops::holdsBytes(input) || !KivPixelLoops::holdsBytes(output)) return;
    // This also refreshes curveWeights_ and curveSum_, so a direct call does not depend on
    // processGPU() having run.
    if (!gaussCurveStorage()) return;
    const bool alongY = parameter(kPhase).intValue() == 2;
    const int width = std::min(input->width(), output->width()), height = std::min(input->height(), output->height());
    // Each pass keeps to its draw clip: the tile for the pass along y, the
    // pixels that pass reads for the pass along x.
    span_ = drawClipPixels(width, height);
    const bool clipped = span_.firstX > 0 || span_.firstY > 0 || span_.endX < width || span_.endY < height;
    // An output written whole stays in RAM, neither cleared first nor uploaded
    // after; around a clip its pixels are kept.
    const bool everyPixel = !clipped && input != output && input->width() >= output->width() &&
                            input->height() >= output->height();
    // Old output bytes may be given up only if each one is written again and none is still to be
    // read. That is why a clip, an input smaller than the output, or a pass in place rules this
    // branch out.
    if (everyPixel)
        (void)output->keepInRAMForOverwrite();
    else if (clipped)
        (void)output->keepInRAM();
    // The graph hands both over locked; a caller of its own may not.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(
        *output, everyPixel ? KivStorage2Lock::Access::Overwrite : KivStorage2Lock::Access::Write);
    if (!input->data8() || !output->data8()) return;

    loops_.setCurve(curveWeights_, curveSum_);
    // The loops get the full common size, not the clip: neighbours outside the clip still count,
    // and edge pixels repeat only at the border of that area. Inversion is passed for the x pass
    // alone, since the y pass reads alpha that is already inverted.
    loops_.begin(input->data8(), input->bytesPerRow(), width, height, alongY,
                 !alongY && parameter(kInvertAlpha).intValue() == 1);
    // Hardness stays 0 along x, or alpha would be divided twice.
    hardness_ = alongY ? parameter(kHardness).floatValue() : 0.0f;

    // The whole worker pool, as the compositor takes it: the user waits on this pass.
    // Rows do not depend on which share sums them: small shares, taken as threads come free.
    KivPixelLoops::runStages(*this, stage_, loops_.needsPreparing(), kSharesPerCore);
}

void KivGaussianBlurOperation::processCore(int core, int cores) {
    // Sums along y read rows that other shares premultiplied, so stage 0 has to be finished for
    // the whole image before stage 1 starts.
    if (stage_ == 0) {
        loops_.prepareRows(core, cores);
        return;
    }
    const auto& output = outputStorage();
    const int width = span_.endX - span_.firstX;
    // Hardness 0.75 divides alpha by 0.25: 0.2 becomes 0.8, and 0.25 or more ends at full alpha,
    // as straightBytesRow() limits the result to 1.
    const float alphaDivisor = hardness_ > 0.0f ? 1.0f - hardness_ : 1.0f;
    const auto write = [&](int y, const float* sum) {
        // The sums start at span_.firstX, so the target is moved by the same pixels, 4 bytes each:
        // firstX 16 starts 64 bytes into the row.
        uint8_t* to = output->data8() + static_cast<std::ptrdiff_t>(y) * output->bytesPerRow() + span_.firstX * 4;
        KivGaussianPassLoops::straightBytesRow(sum, to, width, alphaDivisor);
    };
    const std::size_t floats = static_cast<std::size_t>(width) * 4;
    if (loops_.needsPreparing()) {
        // Down the columns a band at a time.
        std::vector<float> sums(floats * KivGaussianPassLoops::kBandRows);
        KivGaussianPassLoops::forEachBandOfCore(core, cores, span_.endY - span_.firstY, [&](int first, int end) {
            loops_.sumRowsAlongY(span_.firstY + first, span_.firstY + end, sums.data(), span_.firstX, span_.endX);
            for (int row = first; row < end; ++row) write(span_.firstY + row, sums.data() + std::size_t(row - first) * floats);
        });
        return;
    }
    std::vector<float> sum(floats);
    std::vector<float> scratch;
    // Rows are handed out from 0 within the clip; adding span_.firstY gives the image row that
    // both sumRow() and write() expect.
    KivGaussianPassLoops::forBandsOfCore(core, cores, span_.endY - span_.firstY, [&](int row) {
        const int y = span_.firstY + row;
        loops_.sumRow(y, sum.data(), scratch, span_.firstX, span_.endX);
        write(y, sum.data());
    });
}
