#include "engine/adjustments/KivMotionBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivMotionBlurOperation.h"

KivMotionBlurFilter::KivMotionBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(image, std::move(layer)), operation_(KivMotionBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Motion Blur Node"));
    if (image) documentSize_ = image->size();
}

std::shared_ptr<KivOperation2> KivMotionBlurFilter::filterOperation() const { return operation_; }

void KivMotionBlurFilter::setRadius(double radius) {
    radius_ = KivFilterValues::clamped(radius, kMinRadius, kMaxRadius, kDefaultRadius, 1);
    refresh();
}

void KivMotionBlurFilter::setAngle(double angle) {
    angle_ = KivFilterValues::clamped(angle, -kMaxAngle, kMaxAngle, 0.0);
    refresh();
}

void KivMotionBlurFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivMotionBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(radius_, QStringLiteral("radius"));
    operation_->setParameter(angle_, QStringLiteral("angle"));
    KivFilterValues::setDocumentSize(*operation_, documentSize_);
}

QVariantMap KivMotionBlurFilter::settings() const {
    return {{QStringLiteral("radius"), radius_}, {QStringLiteral("angle"), angle_}, {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivMotionBlurFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("radius"), [this](double v) { setRadius(v); });
    KivFilterValues::restore(settings, QStringLiteral("angle"), [this](double v) { setAngle(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
