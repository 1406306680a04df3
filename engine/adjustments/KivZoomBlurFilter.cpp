#include "engine/adjustments/KivZoomBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivZoomBlurOperation.h"

KivZoomBlurFilter::KivZoomBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivCenteredBlurFilter(std::move(image), std::move(layer), CGRectMake(-1, -1, 3, 3)),
      operation_(KivZoomBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Zoom Blur Node"));
}

std::shared_ptr<KivOperation2> KivZoomBlurFilter::filterOperation() const { return operation_; }

void KivZoomBlurFilter::setRadius(double radius) {
    radius_ = KivFilterValues::clamped(radius, kMinRadius, kMaxRadius, kDefaultRadius, 1);
    refresh();
}

void KivZoomBlurFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivZoomBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(radius_, QStringLiteral("radius"));
    operation_->setParameter(center(), QStringLiteral("blurCenter"));
    KivFilterValues::setDocumentSize(*operation_, documentSize());
}

QVariantMap KivZoomBlurFilter::settings() const {
    return {{QStringLiteral("radius"), radius_}, {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivZoomBlurFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("radius"), [this](double v) { setRadius(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
