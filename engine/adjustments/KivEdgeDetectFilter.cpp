#include "engine/adjustments/KivEdgeDetectFilter.h"

#include "engine/adjustments/KivEdgeDetectOperation.h"
#include "engine/adjustments/KivFilterValues.h"

KivEdgeDetectFilter::KivEdgeDetectFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivEdgeDetectOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivEdgeDetectFilter::filterOperation() const { return operation_; }

void KivEdgeDetectFilter::setBlurRadius(double blurRadius) {
    blurRadius_ = KivFilterValues::clamped(blurRadius, 0.0, kMaxBlurRadius, 0.0, 1);
    refresh();
}

void KivEdgeDetectFilter::setAmount(double amount) {
    amount_ = KivFilterValues::clamped(amount, kMinAmount, kMaxAmount, kDefaultAmount);
    refresh();
}

void KivEdgeDetectFilter::setThreshold(double threshold) {
    threshold_ = KivFilterValues::clamped(threshold, 0.0, kMaxThreshold, 0.0, 0);
    refresh();
}

void KivEdgeDetectFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivEdgeDetectFilter::setColor(bool color) {
    color_ = color;
    refresh();
}

void KivEdgeDetectFilter::setBlack(bool black) {
    black_ = black;
    refresh();
}

void KivEdgeDetectFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(static_cast<float>(blurRadius_), QStringLiteral("blurRadius"));
    operation_->setParameter(static_cast<int>(threshold_), QStringLiteral("threshold"));
    operation_->setParameter(static_cast<float>(amount_), QStringLiteral("amount"));
    operation_->setParameter(color_, QStringLiteral("color"));
    operation_->setParameter(black_, QStringLiteral("black"));
}

QVariantMap KivEdgeDetectFilter::settings() const {
    return {{QStringLiteral("blurRadius"), blurRadius_}, {QStringLiteral("amount"), amount_},
            {QStringLiteral("threshold"), threshold_},   {QStringLiteral("edgeMode"), edgeMode_},
            {QStringLiteral("color"), color_},           {QStringLiteral("black"), black_}};
}

void KivEdgeDetectFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("blurRadius"), [this](double v) { setBlurRadius(v); });
    KivFilterValues::restore(settings, QStringLiteral("amount"), [this](double v) { setAmount(v); });
    KivFilterValues::restore(settings, QStringLiteral("threshold"), [this](double v) { setThreshold(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
    KivFilterValues::restore(settings, QStringLiteral("color"), [this](double v) { setColor(v != 0); });
    KivFilterValues::restore(settings, QStringLiteral("black"), [this](double v) { setBlack(v != 0); });
}
