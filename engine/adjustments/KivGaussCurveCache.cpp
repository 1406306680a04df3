/*
 * Keeps one Gaussian weight texture and hands it, with its length and weight sum, to a blurring
 * operation's program. Texture and sum are rebuilt in one step, and only when the radius differs
 * from the held one, so they stay matched.
 */
#include "engine/adjustments/KivGaussCurveCache.h"

#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivStorage2.h"

namespace {

// The longest curve one draw walks (a radius of 4094 pixels).
constexpr int kMaxCurveLength = 4096;

// A weight is 16 bits split over red (high) and green (low): bytes 128 and 0 give 128 * 256 /
// 65535, about 0.5. The centre counts as 1 without being read from the curve, so the loop starts
// at 1.
const char* const kGaussianPass = R"(highp vec4 gaussianPass() {
    highp float divider = 2.0 * curveSum + 1.0;
    highp vec2 step = phase == 1 ? vec2(1.0 / float(textureWidth), 0.0) : vec2(0.0, 1.0 / float(textureHeight));
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 sum = vec4(p.rgb * p.a, p.a) / divider;
    highp float n = float(curveLength);
    for (int i = 1; i < _MAX_CURVE_LENGTH_; i++) {
        if (i >= curveLength) break;
        highp vec4 texel = texture2D(inputImageTextureAux, vec2((float(i) + 0.5) / n, 0.0));
        highp float weight = texel.r / 257.0 * 256.0 + texel.g / 257.0;
        highp vec2 offset = float(i) * step;
        highp vec4 before = texture2D(inputImageTexture, textureCoordinate - offset);
        highp vec4 after = texture2D(inputImageTexture, textureCoordinate + offset);
        sum += weight * (vec4(before.rgb * before.a, before.a) + vec4(after.rgb * after.a, after.a)) / divider;
    }
    return sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
}
)";

}  // namespace

KivGaussCurveCache::~KivGaussCurveCache() {
    if (storage_) storage_->cleanup();
}

// The reference is to the member, so a call with another radius changes what it shows. After a
// failed build the next call tries again, even for the same radius.
const std::shared_ptr<KivStorage2>& KivGaussCurveCache::storageForRadius(float radius) {
    if (!storage_ || radius_ != radius) {
        radius_ = radius;
        if (storage_) storage_->cleanup();
        storage_ = KivGaussianBlurOperation::gaussianCurveStorageWithRadius(radius, &curveSum_);
    }
    return storage_;
}

bool KivGaussCurveCache::attachTo(KivOperation2& operation, float radius) {
    // Comes first because it also sets curveSum_, which is handed over below.
    const auto& curve = storageForRadius(radius);
    if (!curve) return false;
    curve->moveToVRAM();
    operation.setAuxStorage(curve);
    operation.setParameter(curve->width(), QStringLiteral("curveLength"));
    operation.setParameter(curveSum_, QStringLiteral("curveSum"));
    return true;
}

QString KivGaussCurveCache::gaussianPassFunction() {
    QString text = QString::fromUtf8(kGaussianPass);
    text.replace(QStringLiteral("_MAX_CURVE_LENGTH_"), QString::number(kMaxCurveLength));
    return text;
}
