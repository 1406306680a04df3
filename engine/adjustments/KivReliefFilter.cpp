#include "engine/adjustments/KivReliefFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivOperation2.h"

KivReliefFilter::KivReliefFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                                 std::shared_ptr<KivOperation2> operation)
    : KivFilterable(std::move(image), std::move(layer)), operation_(std::move(operation)) {
    if (operation_) operation_->setName(QStringLiteral("Filter Node"));
}

void KivReliefFilter::setAngle(double angle) {
    angle_ = KivFilterValues::clamped(angle, -kMaxAngle, kMaxAngle, kDefaultAngle);
    refresh();
}

void KivReliefFilter::setHeight(double height) {
    height_ = KivFilterValues::clamped(height, kMinHeight, kMaxHeight, kDefaultHeight, 0);
    refresh();
}

void KivReliefFilter::setAmount(double amount) {
    amount_ = KivFilterValues::clamped(amount, kMinAmount, kMaxAmount, kDefaultAmount);
    refresh();
}

void KivReliefFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivReliefFilter::updateOperationsParameters() {
    if (!operation_) return;
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(static_cast<float>(angle_), QStringLiteral("angle"));
    operation_->setParameter(static_cast<int>(height_), QStringLiteral("height"));
    operation_->setParameter(static_cast<float>(amount_), QStringLiteral("amount"));
}

QVariantMap KivReliefFilter::settings() const {
    return {{QStringLiteral("angle"), angle_},
            {QStringLiteral("height"), height_},
            {QStringLiteral("amount"), amount_},
            {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivReliefFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("angle"), [this](double v) { setAngle(v); });
    KivFilterValues::restore(settings, QStringLiteral("height"), [this](double v) { setHeight(v); });
    KivFilterValues::restore(settings, QStringLiteral("amount"), [this](double v) { setAmount(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
