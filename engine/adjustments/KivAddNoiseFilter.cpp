#include "engine/adjustments/KivAddNoiseFilter.h"

#include "engine/adjustments/KivFilterValues.h"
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

void KivAddNoiseFilter::setAmount(double amount) {
    amount_ = KivFilterValues::clamped(amount, 0, kMaxAmount, kDefaultAmount, 2);
    refresh();
}

void KivAddNoiseFilter::setColor(bool color) {
    color_ = color;
    refresh();
}

void KivAddNoiseFilter::updateOperationsParameters() {
    operation_->setParameter(amount_, kAmount);
    operation_->setParameter(color_ ? 1 : 0, kColor);
    passRandomSeed(*operation_);
}

QVariantMap KivAddNoiseFilter::settings() const { return {{kAmount, amount_}, {kColor, color_}}; }

void KivAddNoiseFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kAmount, [this](double v) { setAmount(v); });
    KivFilterValues::restore(settings, kColor, [this](double v) { setColor(v != 0); });
}
