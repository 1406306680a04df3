#include "engine/adjustments/KivSharpenFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivSharpenOperation.h"

KivSharpenFilter::KivSharpenFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivSharpenOperation::createOperation()) {
    operation_->setName(QStringLiteral("Sharpen Node"));
}

std::shared_ptr<KivOperation2> KivSharpenFilter::filterOperation() const { return operation_; }

void KivSharpenFilter::setStrength(double strength) {
    strength_ = KivFilterValues::clamped(strength, kMinStrength, kMaxStrength, kDefaultStrength, 0);
    refresh();
}

void KivSharpenFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivSharpenFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(operationStrength(strength_), QStringLiteral("strength"));
}

QVariantMap KivSharpenFilter::settings() const {
    return {{QStringLiteral("strength"), strength_}, {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivSharpenFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("strength"), [this](double v) { setStrength(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
