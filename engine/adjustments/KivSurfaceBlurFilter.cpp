#include "engine/adjustments/KivSurfaceBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivSurfaceBlurOperation.h"

#include <algorithm>

KivSurfaceBlurFilter::KivSurfaceBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivSurfaceBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Surface Blur Node"));
}

std::shared_ptr<KivOperation2> KivSurfaceBlurFilter::filterOperation() const { return operation_; }

void KivSurfaceBlurFilter::setRadius(double radius) {
    radius_ = KivFilterValues::clamped(radius, kMinRadius, kMaxRadius, kDefaultRadius, 0);
    refresh();
}

void KivSurfaceBlurFilter::setThreshold(int threshold) {
    threshold_ = std::clamp(threshold, kMinThreshold, kMaxThreshold);
    refresh();
}

void KivSurfaceBlurFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivSurfaceBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(radius_, QStringLiteral("radius"));
    operation_->setParameter(threshold_, QStringLiteral("threshold"));
    // The sparser sampling is for the live preview only.
    operation_->setParameter(isApplying(), QStringLiteral("highestQuality"));
}

QVariantMap KivSurfaceBlurFilter::settings() const {
    return {{QStringLiteral("radius"), radius_},
            {QStringLiteral("threshold"), threshold_},
            {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivSurfaceBlurFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("radius"), [this](double v) { setRadius(v); });
    KivFilterValues::restore(settings, QStringLiteral("threshold"), [this](double v) { setThreshold(int(v)); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
