#include "engine/adjustments/KivRadialBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivRadialBlurOperation.h"
#include "engine/storage/KivGPUContext.h"

#include <algorithm>
#include <cmath>

KivRadialBlurFilter::KivRadialBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                                         int maxTextureSize)
    : KivCenteredBlurFilter(image, std::move(layer), CGRectMake(0, 0, 1, 1)),
      operation_(KivRadialBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Radial Blur Node"));
    // A filter made only to be asked its name needs no limit (nor the GPU).
    if (image) maxAngle_ = angleLimit(documentSize(), maxTextureSize > 0 ? maxTextureSize : KivGPUContext::maxTextureSize());
}

double KivRadialBlurFilter::angleLimit(CGSize documentSize, int maxTextureSize) {
    const float longer = static_cast<float>(std::max(documentSize.width, documentSize.height));
    if (!(longer > 0)) return kQuarterTurn;
    const float x = (static_cast<float>(maxTextureSize) - 512.0f) / (2.0f * longer);
    if (!(x < 1.0f)) return kQuarterTurn;
    // A texture too small for any turn still allows the smallest angle.
    return std::clamp(std::asin(double(std::max(x, 0.0f))), kMinAngle, kQuarterTurn);
}

std::shared_ptr<KivOperation2> KivRadialBlurFilter::filterOperation() const { return operation_; }

void KivRadialBlurFilter::setAngle(double angle) {
    angle_ = KivFilterValues::clamped(angle, kMinAngle, maxAngle_, std::min(kDefaultAngle, maxAngle_));
    refresh();
}

void KivRadialBlurFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivRadialBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(angle_, QStringLiteral("angle"));
    operation_->setParameter(center(), QStringLiteral("blurCenter"));
    KivFilterValues::setDocumentSize(*operation_, documentSize());
}

QVariantMap KivRadialBlurFilter::settings() const {
    return {{QStringLiteral("angle"), angle_}, {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivRadialBlurFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("angle"), [this](double v) { setAngle(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
