/*
 * Keeps a pixel radius in range and passes it to a distance operation that is created once, with
 * the filter. New values, restored ones included, enter through setRadius(), and
 * updateOperationsParameters() copies the result to the operation.
 */
#include "engine/adjustments/KivDistanceFilter.h"

#include "engine/graph/KivDistanceOperation.h"

#include <algorithm>

KivDistanceFilter::KivDistanceFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivDistanceOperation::createOperation()) {
    operation_->setName(QStringLiteral("Distance Node"));
}

std::shared_ptr<KivOperation2> KivDistanceFilter::filterOperation() const { return operation_; }

void KivDistanceFilter::setRadius(int radius) {
    // Clamped before the refresh, so 500 is stored as 200 and 0 as 1.
    radius_ = std::clamp(radius, kMinRadius, kMaxRadius);
    refresh();
}

void KivDistanceFilter::updateOperationsParameters() {
    operation_->setParameter(radius_, QStringLiteral("radius"));
    operation_->setParameter(0, QStringLiteral("invertOutput"));
}

QVariantMap KivDistanceFilter::settings() const { return {{QStringLiteral("radius"), radius_}}; }

// A map without the key keeps the current radius and causes no refresh.
void KivDistanceFilter::restoreSettings(const QVariantMap& settings) {
    if (settings.contains(QStringLiteral("radius"))) setRadius(settings.value(QStringLiteral("radius")).toInt());
}
