/*
 * Runs the shading phase by phase, as the "phase" parameter asks. processGPU either finishes the
 * distances in CPU loops or builds the blur curve, attaches it as the auxiliary storage and draws
 * the program. Rectangles, curve, uniforms and loops all take their radii from levelValue, so they
 * agree at each mipmap level. On the CPU path runDistancesOnTheCPU fills field_, and processCore
 * turns it into the pixel layout of the program's phase 2, from which the later phases go on.
 */
#include "engine/graph/KivDistanceAngleOperation.h"

#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivGaussCurve.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelLoops.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kBlurRadius = QStringLiteral("blurRadius");
const QString kPosition = QStringLiteral("position");
const QString kAngle = QStringLiteral("angle");
const QString kOffset = QStringLiteral("offset");
const QString kContrast = QStringLiteral("contrast");
const QString kShadowsOpacity = QStringLiteral("shadowsOpacity");
const QString kHighlightsOpacity = QStringLiteral("highlightsOpacity");
const QString kCurveLength = QStringLiteral("curveLength");
const QString kCurveSum = QStringLiteral("curveSum");

// The rectangles take the curve's length from here and the drawn weights come from
// makeGaussianCurve; both use the same radius and cap, which keeps the margin in step with the
// blur.
int curveLengthFor(float blurRadius) {
    return KivGaussCurve::length(blurRadius, KivDistanceAngleOperation::kMaxCurveLength);
}

}  // namespace

std::vector<uint16_t> KivDistanceAngleOperation::makeGaussianCurve(float blurRadius, float* curveSum) {
    return KivGaussCurve::weights(blurRadius, kMaxCurveLength, curveSum);
}

KivDistanceAngleOperation::~KivDistanceAngleOperation() {
    if (gaussCurveStorage_) gaussCurveStorage_->cleanup();
}

void KivDistanceAngleOperation::init() {
    KivOperation2::init();
    for (const QString& name :
         {KivParameterKey::textureWidth, KivParameterKey::textureHeight, KivParameterKey::radius, kPosition, kAngle,
          kOffset, kContrast, KivParameterKey::hardEdges, kShadowsOpacity, kHighlightsOpacity, KivParameterKey::phase,
          kBlurRadius, kCurveLength, kCurveSum})
        addUniform(name);
    QString text = KivDistanceOperation::programWithDistanceFunctions(QStringLiteral("distanceAngle.frag"));
    // The cap is written into the program text as a number, so a change of kMaxCurveLength reaches
    // the program too.
    text.replace(QStringLiteral("_MAX_CURVE_LENGTH_"), QString::number(kMaxCurveLength));
    setGPUProgramWithFragmentShader(text);
}

double KivDistanceAngleOperation::levelValue(const QString& name, int level) const {
    // The limit applies to the unscaled parameter, before the level shrinks it, and levels below 1
    // count as 1.
    return value(std::clamp(parameter(name).intValue(), 0, kMaxRadius), std::max(level, 1));
}

int KivDistanceAngleOperation::processingPhases() const {
    // The CPU loops do the work of two program phases in one, hence one phase fewer. With a blur
    // that makes 5 instead of 6.
    return (parameter(kBlurRadius).intValue() != 0 ? 6 : 5) - (pixelLoopsOnTheCPU() ? 1 : 0);
}

int KivDistanceAngleOperation::programPhase() const {
    // With the loops at work, the graph's phase 2 is the program's phase 3. While the first two
    // phases are drawn in turn the parameter already holds the program's own number, so nothing is
    // added.
    return parameter(KivParameterKey::phase).intValue() + (pixelLoopsOnTheCPU() && !programsInTurn_ ? 1 : 0);
}

double KivDistanceAngleOperation::reachInPixels(int level) const {
    // Phases 1 and 2 search r + 1 pixels, the Sobel step reads one more, the
    // extension up to twice the blur radius (the flat spots one), and the blur
    // curveLength − 1 along each axis.
    const double r = levelValue(KivParameterKey::radius, level);
    const double blur = levelValue(kBlurRadius, level);
    // A scaled radius of 10 without blur gives 10 + 1 + 1 + 1 = 13; with a scaled blur of 4 the
    // last term is 8, giving 20 before the curve's length is added.
    double reach = std::ceil(r) + 1.0 + 1.0 + std::max(std::ceil(2.0 * blur), 1.0);
    if (parameter(kBlurRadius).intValue() != 0) reach += curveLengthFor(static_cast<float>(blur)) - 1;
    return reach;
}

CGRect KivDistanceAngleOperation::sourceRectFromRect(CGRect rect, int inLevel) const {
    // The reach counts pixels of the level, the rectangle is in document space: 13 pixels at level
    // 3 are 13 · 4 = 52 there.
    const double margin = reachInPixels(inLevel) * std::pow(2.0, std::max(inLevel, 1) - 1);
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivDistanceAngleOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivDistanceAngleOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivDistanceAngleOperation::processingMode() const {
    return inputStorage1() ? KivProcessingModeGPU : KivProcessingModeClear;
}

const std::shared_ptr<KivStorage2>& KivDistanceAngleOperation::gaussCurveStorage() {
    // The same scaled radius the rectangles are grown for.
    const auto radius = static_cast<float>(levelValue(kBlurRadius, mipmapLevelOfInputStorage()));
    // An empty pointer fails this test as well, so a curve that could not be made is tried again
    // at the next call even though gaussRadius_ already holds the radius.
    if (gaussCurveStorage_ && gaussRadius_ == radius) return gaussCurveStorage_;
    gaussRadius_ = radius;
    if (gaussCurveStorage_) gaussCurveStorage_->cleanup();
    gaussCurveStorage_.reset();
    gaussCurveStorage_ = KivGaussCurve::storageWithWeights(makeGaussianCurve(radius, &curveSum_));
    return gaussCurveStorage_;
}

void KivDistanceAngleOperation::processGPU() {
    const bool distances = pixelLoopsOnTheCPU() && parameter(KivParameterKey::phase).intValue() == 1;
    // The loops need no curve, so they come before it is built. When they cannot run, control
    // falls through and the same graph phase is drawn as two program phases below.
    if (distances && runDistancesOnTheCPU()) return;
    const auto curve = gaussCurveStorage();
    if (!curve) return;
    curve->moveToVRAM();
    setAuxStorage(curve);
    // setUniforms reads length and sum back as parameters, so both must be set before anything is
    // drawn.
    setParameter(curve->width(), kCurveLength);
    setParameter(curveSum_, kCurveSum);
    if (distances) {
        // Keeps programPhase from adding one to the phases 1 and 2 that drawFirstTwoPhasesInTurn
        // sets itself.
        programsInTurn_ = true;
        KivDistanceOperation::drawFirstTwoPhasesInTurn(*this);
        programsInTurn_ = false;
    } else {
        KivOperation2::processGPU();
    }
    setAuxStorage(nullptr);
}

bool KivDistanceAngleOperation::runDistancesOnTheCPU() {
    return KivPixelLoops::runTexelForTexel(*this, [this] {
        const KivStorage2& input = *inputStorage1();
        const double reach = levelValue(KivParameterKey::radius, mipmapLevelOfInputStorage()) + 1.0;
        // A row distance is whole, so rounding the reach down loses nothing: within 11.5 means at
        // most 11 rows. Positions other than 2 are measured as 1, exactly as setUniforms passes
        // them to the program.
        field_.measureColumns(input.data8(), input.bytesPerRow(), input.width(), input.height(),
                              parameter(kPosition).intValue() == 2 ? 2 : 1, static_cast<int>(std::floor(reach)));
        return true;
    });
}

void KivDistanceAngleOperation::processCore(int core, int cores) {
    KivStorage2& output = *outputStorage();
    const int width = field_.width(), height = field_.height();
    const PixelSpan span = drawClipPixels(width, height);
    // Each call has its own row buffer, since rowDistances may run on several threads at once over
    // the shared field.
    std::vector<float> distances(std::size_t(std::max(width, 0)));
    // Beyond two pixels past the reach a distance is read nowhere but in the
    // flat-spot mark; there, as for the program, it reads "nothing found", so
    // that it cannot depend on how far the storage reaches.
    const float farthest = static_cast<float>(levelValue(KivParameterKey::radius, mipmapLevelOfInputStorage())) + 3.0f;
    const auto byteOf = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    forEachRowOfCore(core, cores, height, [&](int y) {
        if (y < span.firstY || y >= span.endY) return;
        field_.rowDistances(y, distances.data());
        uint8_t* to = output.data8() + std::ptrdiff_t(y) * output.bytesPerRow();
        for (int x = span.firstX; x < span.endX; ++x) {
            // As the program's phase 2 writes it: whether the pixel is wholly
            // in the shape (red), the distance's whole pixels (blue, at most
            // 255) and fraction (alpha, and its complement in green).
            const float found = distances[std::size_t(x)];
            const float D = found > farthest ? 255.0f : std::min(found, 255.0f);
            const float whole = std::floor(D);
            uint8_t* p = to + std::ptrdiff_t(x) * 4;
            // Zero comes only from a pixel of the measured region with no fraction of its own:
            // alpha 255 for position 1, alpha 0 for position 2. A distance of 12.25 is stored as
            // red 0, green 191, blue 12, alpha 64.
            p[0] = D == 0.0f ? 255 : 0;
            p[1] = byteOf(1.0f - (D - whole));
            p[2] = static_cast<uint8_t>(whole);
            p[3] = byteOf(D - whole);
        }
    });
}

void KivDistanceAngleOperation::setUniforms() {
    KivOperation2::setUniforms();
    const int level = mipmapLevelOfInputStorage();
    setUniformInt(parameter(KivParameterKey::textureWidth).intValue(), KivParameterKey::textureWidth);
    setUniformInt(parameter(KivParameterKey::textureHeight).intValue(), KivParameterKey::textureHeight);
    // Only the two radii are scaled to the level; the other values go to the program as they are
    // set.
    setUniformFloat(static_cast<float>(levelValue(KivParameterKey::radius, level)), KivParameterKey::radius);
    setUniformInt(parameter(kPosition).intValue() == 2 ? 2 : 1, kPosition);
    setUniformFloat(parameter(kAngle).floatValue(), kAngle);
    setUniformFloat(parameter(kOffset).floatValue(), kOffset);
    setUniformFloat(parameter(kContrast).floatValue(), kContrast);
    setUniformInt(parameter(KivParameterKey::hardEdges).intValue() == 1 ? 1 : 0, KivParameterKey::hardEdges);
    setUniformFloat(parameter(kShadowsOpacity).floatValue(), kShadowsOpacity);
    setUniformFloat(parameter(kHighlightsOpacity).floatValue(), kHighlightsOpacity);
    setUniformInt(programPhase(), KivParameterKey::phase);
    setUniformFloat(static_cast<float>(levelValue(kBlurRadius, level)), kBlurRadius);
    setUniformInt(parameter(kCurveLength).intValue(), kCurveLength);
    setUniformFloat(parameter(kCurveSum).floatValue(), kCurveSum);
}
