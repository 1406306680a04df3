#include "engine/adjustments/KivAddNoiseFilter.h"

#include "engine/graph/KivAddNoiseOperation.h"

namespace {
const QString kAmount = QStringLiteral("amount");
const QString kColor = QStringLiteral("color");
}  // namespace

KivAddNoiseFilter::KivAddNoiseFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivSeededFilter(std::move(image), std::move(layer)),
      operation_(KivAddNoiseOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivAddNoiseFilter::filterOperation() const { return operation_; }

void KivAddNoiseFilter::updateOperationsParameters() {
    operation_->setParameter(amount(), kAmount);
    operation_->setParameter(color() ? 1 : 0, kColor);
    passRandomSeed(*operation_);
}

void KivAddNoiseFilter::buildProperties() {
    KivSeededFilter::buildProperties();
    addPercentProperty(kAmount, QStringLiteral("Amount"), 0, kMaxAmount, kDefaultAmount);
    addSwitchProperty(kColor, QStringLiteral("color"), false);
}

double KivAddNoiseFilter::amount() const { return floatValue(kAmount); }

void KivAddNoiseFilter::setAmount(double value) { setPropertyValue(value, kAmount); }

bool KivAddNoiseFilter::color() const { return boolValue(kColor); }

void KivAddNoiseFilter::setColor(bool value) { setPropertyValue(value, kColor); }
