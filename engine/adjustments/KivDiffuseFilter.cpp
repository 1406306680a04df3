#include "engine/adjustments/KivDiffuseFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivDiffuseOperation.h"
#include "engine/graph/KivParameterKey.h"

namespace {
const QString kAmount = QStringLiteral("amount");
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

KivDiffuseFilter::KivDiffuseFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivSeededFilter(std::move(image), std::move(layer)),
      operation_(KivDiffuseOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivDiffuseFilter::filterOperation() const { return operation_; }

void KivDiffuseFilter::setAmount(double amount) {
    amount_ = KivFilterValues::clamped(amount, 0, kMaxAmount, kDefaultAmount, 0);
    refresh();
}

void KivDiffuseFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivDiffuseFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, KivParameterKey::edgeMode);
    operation_->setParameter(int(amount_), kAmount);
    passRandomSeed(*operation_);
}

QVariantMap KivDiffuseFilter::settings() const { return {{kAmount, amount_}, {kEdgeMode, edgeMode_}}; }

void KivDiffuseFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kAmount, [this](double v) { setAmount(v); });
    KivFilterValues::restore(settings, kEdgeMode, [this](double v) { setEdgeMode(int(v)); });
}
