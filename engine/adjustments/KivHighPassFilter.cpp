#include "engine/adjustments/KivHighPassFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/adjustments/KivHighPassOperation.h"

KivHighPassFilter::KivHighPassFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivHighPassOperation::createOperation()) {
    operation_->setName(QStringLiteral("HighPass Node"));
}

std::shared_ptr<KivOperation2> KivHighPassFilter::filterOperation() const { return operation_; }

void KivHighPassFilter::setRadius(double radius) {
    radius_ = KivFilterValues::clamped(radius, kMinRadius, kMaxRadius, kDefaultRadius, 1);
    refresh();
}

void KivHighPassFilter::setAmount(double amount) {
    amount_ = KivFilterValues::clamped(amount, kMinAmount, kMaxAmount, kDefaultAmount);
    refresh();
}

void KivHighPassFilter::updateOperationsParameters() {
    operation_->setParameter(static_cast<float>(radius_), QStringLiteral("radius"));
    operation_->setParameter(static_cast<float>(amount_), QStringLiteral("amount"));
}

QVariantMap KivHighPassFilter::settings() const {
    return {{QStringLiteral("radius"), radius_}, {QStringLiteral("amount"), amount_}};
}

void KivHighPassFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("radius"), [this](double v) { setRadius(v); });
    KivFilterValues::restore(settings, QStringLiteral("amount"), [this](double v) { setAmount(v); });
}
