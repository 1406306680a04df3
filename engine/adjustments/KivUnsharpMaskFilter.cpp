#include "engine/adjustments/KivUnsharpMaskFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/adjustments/KivUnsharpMaskOperation.h"

KivUnsharpMaskFilter::KivUnsharpMaskFilter(std::shared_ptr<KivImage3> image,
                                           std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivUnsharpMaskOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivUnsharpMaskFilter::filterOperation() const { return operation_; }

void KivUnsharpMaskFilter::setRadius(double radius) {
    radius_ = KivFilterValues::clamped(radius, kMinRadius, kMaxRadius, kDefaultRadius, 1);
    refresh();
}

void KivUnsharpMaskFilter::setAmount(double amount) {
    amount_ = KivFilterValues::clamped(amount, kMinAmount, kMaxAmount, kDefaultAmount);
    refresh();
}

void KivUnsharpMaskFilter::setThreshold(double threshold) {
    threshold_ = KivFilterValues::clamped(threshold, 0.0, kMaxThreshold, 0.0, 0);
    refresh();
}

void KivUnsharpMaskFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivUnsharpMaskFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(static_cast<float>(radius_), QStringLiteral("radius"));
    operation_->setParameter(static_cast<float>(amount_), QStringLiteral("amount"));
    operation_->setParameter(static_cast<int>(threshold_), QStringLiteral("threshold"));
}

QVariantMap KivUnsharpMaskFilter::settings() const {
    return {{QStringLiteral("radius"), radius_},
            {QStringLiteral("amount"), amount_},
            {QStringLiteral("threshold"), threshold_},
            {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivUnsharpMaskFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("radius"), [this](double v) { setRadius(v); });
    KivFilterValues::restore(settings, QStringLiteral("amount"), [this](double v) { setAmount(v); });
    KivFilterValues::restore(settings, QStringLiteral("threshold"), [this](double v) { setThreshold(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
