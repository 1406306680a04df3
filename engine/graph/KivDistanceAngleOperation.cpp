#include "engine/graph/KivDistanceAngleOperation.h"

#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <cmath>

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

// 2·ln 255 and ln 255: the curve falls to 1/255 at distance radius + 1.
constexpr double kTwoLn255 = 11.082527090316852;
constexpr double kLn255 = 5.541263545158426;
constexpr double kOneOver255 = 0.00392156862745098;

int curveLengthFor(float blurRadius) {
    const float s = (blurRadius + 1.0f) * (blurRadius + 1.0f);
    const double d = std::sqrt(double(s) / kTwoLn255);
    const double b = 2.0 * d * d;
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(b * kLn255))), 1,
                      KivDistanceAngleOperation::kMaxCurveLength);
}

}  // namespace

std::vector<uint16_t> KivDistanceAngleOperation::makeGaussianCurve(float blurRadius, float* curveSum) {
    const float s = (blurRadius + 1.0f) * (blurRadius + 1.0f);
    const double d = std::sqrt(double(s) / kTwoLn255);
    const double b = 2.0 * d * d;
    const int count = curveLengthFor(blurRadius);
    std::vector<uint16_t> weights(static_cast<std::size_t>(count));
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        float w = 1.0f;
        if (i > 0) {
            const auto e = static_cast<float>(std::exp(-double(i) * double(i) / b));
            w = static_cast<float>(double(e) - kOneOver255);
            sum += w;
        }
        weights[static_cast<std::size_t>(i)] =
            static_cast<uint16_t>(std::clamp<long>(std::lround(double(w) * 65535.0), 0, 65535));
    }
    if (curveSum) *curveSum = sum;
    return weights;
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
    text.replace(QStringLiteral("_MAX_CURVE_LENGTH_"), QString::number(kMaxCurveLength));
    setGPUProgramWithFragmentShader(text);
}

double KivDistanceAngleOperation::levelValue(const QString& name, int level) const {
    return value(std::clamp(parameter(name).intValue(), 0, kMaxRadius), std::max(level, 1));
}

int KivDistanceAngleOperation::processingPhases() const { return parameter(kBlurRadius).intValue() != 0 ? 6 : 5; }

double KivDistanceAngleOperation::reachInPixels(int level) const {
    // Phases 1 and 2 search r + 1 pixels, the Sobel step reads one more, the
    // extension up to twice the blur radius (the flat spots one), and the blur
    // curveLength − 1 along each axis.
    const double r = levelValue(KivParameterKey::radius, level);
    const double blur = levelValue(kBlurRadius, level);
    double reach = std::ceil(r) + 1.0 + 1.0 + std::max(std::ceil(2.0 * blur), 1.0);
    if (processingPhases() == 6) reach += curveLengthFor(static_cast<float>(blur)) - 1;
    return reach;
}

CGRect KivDistanceAngleOperation::sourceRectFromRect(CGRect rect, int inLevel) const {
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
    if (gaussCurveStorage_ && gaussRadius_ == radius) return gaussCurveStorage_;
    gaussRadius_ = radius;
    if (gaussCurveStorage_) gaussCurveStorage_->cleanup();
    gaussCurveStorage_.reset();
    const std::vector<uint16_t> weights = makeGaussianCurve(radius, &curveSum_);
    const int count = static_cast<int>(weights.size());
    auto storage = KivStorage2::initWithSize(CGSizeMake(count, 1), Color::clearColor(), KivPixelFormat::RGBA8);
    if (!storage) return gaussCurveStorage_;
    storage->setName(QStringLiteral("Gauss Curve"));
    {
        KivStorage2Lock writing(*storage, KivStorage2Lock::Access::ReadAndWrite);
        uint8_t* texels = storage->data8();
        if (!texels) return gaussCurveStorage_;
        for (int i = 0; i < count; ++i) {
            const uint16_t v = weights[static_cast<std::size_t>(i)];
            texels[i * 4 + 0] = static_cast<uint8_t>(v >> 8);
            texels[i * 4 + 1] = static_cast<uint8_t>(v & 0xff);
            texels[i * 4 + 2] = 0;
            texels[i * 4 + 3] = 0;
        }
    }
    storage->setPlainColor(std::nullopt);
    gaussCurveStorage_ = storage;
    return gaussCurveStorage_;
}

void KivDistanceAngleOperation::processGPU() {
    const auto curve = gaussCurveStorage();
    if (!curve) return;
    curve->moveToVRAM();
    setAuxStorage(curve);
    setParameter(curve->width(), kCurveLength);
    setParameter(curveSum_, kCurveSum);
    KivOperation2::processGPU();
    setAuxStorage(nullptr);
}

void KivDistanceAngleOperation::setUniforms() {
    KivOperation2::setUniforms();
    const int level = mipmapLevelOfInputStorage();
    setUniformInt(parameter(KivParameterKey::textureWidth).intValue(), KivParameterKey::textureWidth);
    setUniformInt(parameter(KivParameterKey::textureHeight).intValue(), KivParameterKey::textureHeight);
    setUniformFloat(static_cast<float>(levelValue(KivParameterKey::radius, level)), KivParameterKey::radius);
    setUniformInt(parameter(kPosition).intValue() == 2 ? 2 : 1, kPosition);
    setUniformFloat(parameter(kAngle).floatValue(), kAngle);
    setUniformFloat(parameter(kOffset).floatValue(), kOffset);
    setUniformFloat(parameter(kContrast).floatValue(), kContrast);
    setUniformInt(parameter(KivParameterKey::hardEdges).intValue() == 1 ? 1 : 0, KivParameterKey::hardEdges);
    setUniformFloat(parameter(kShadowsOpacity).floatValue(), kShadowsOpacity);
    setUniformFloat(parameter(kHighlightsOpacity).floatValue(), kHighlightsOpacity);
    setUniformInt(parameter(KivParameterKey::phase).intValue(), KivParameterKey::phase);
    setUniformFloat(static_cast<float>(levelValue(kBlurRadius, level)), kBlurRadius);
    setUniformInt(parameter(kCurveLength).intValue(), kCurveLength);
    setUniformFloat(parameter(kCurveSum).floatValue(), kCurveSum);
}
