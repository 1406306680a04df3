#include "engine/adjustments/KivGaussianBlurFilter.h"

#include "engine/adjustments/KivGaussianBlurOperation.h"

#include <algorithm>
#include <cmath>

KivGaussianBlurFilter::KivGaussianBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivGaussianBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Gaussian Blur Node"));
}

std::shared_ptr<KivOperation2> KivGaussianBlurFilter::filterOperation() const { return operation_; }

bool KivGaussianBlurFilter::operationWritesInRAM() const { return operation_->onTheCPU(); }

void KivGaussianBlurFilter::setRadius(double radius) {
    radius_ = std::isfinite(radius) ? std::clamp(radius, kMinRadius, kMaxRadius) : kDefaultRadius;
    refresh();
}

void KivGaussianBlurFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = std::clamp(edgeMode, 1, 4);
    refresh();
}

void KivGaussianBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(radius_, QStringLiteral("radius"));
    operation_->setParameter(0.0, QStringLiteral("hardness"));
}

QVariantMap KivGaussianBlurFilter::settings() const {
    return {{QStringLiteral("radius"), radius_}, {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivGaussianBlurFilter::restoreSettings(const QVariantMap& settings) {
    if (settings.contains(QStringLiteral("radius"))) setRadius(settings.value(QStringLiteral("radius")).toDouble());
    if (settings.contains(QStringLiteral("edgeMode"))) setEdgeMode(settings.value(QStringLiteral("edgeMode")).toInt());
}
