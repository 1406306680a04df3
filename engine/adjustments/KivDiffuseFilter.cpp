/*
 * Connects the Diffuse settings to a scattering operation. The constructor makes one operation and
 * keeps it for the filter's lifetime; updateOperationsParameters() writes the edge mode, the
 * amount and the random seed into it. The accessors read and write the properties, not the
 * operation.
 */
#include "engine/adjustments/KivDiffuseFilter.h"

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

// Returns the same object each time, so later parameter updates reach the operation already handed
// out.
std::shared_ptr<KivOperation2> KivDiffuseFilter::filterOperation() const { return operation_; }

void KivDiffuseFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), KivParameterKey::edgeMode);
    // The cast drops any fraction, so 10.9 is sent as 10 pixels.
    operation_->setParameter(int(amount()), kAmount);
    passRandomSeed(*operation_);
}

void KivDiffuseFilter::buildProperties() {
    KivSeededFilter::buildProperties();
    addNumberProperty(kAmount, QStringLiteral("Amount"), 0, kMaxAmount, kDefaultAmount, 1, KivUnitPixel);
    addEdgeModeProperty();
}

double KivDiffuseFilter::amount() const { return floatValue(kAmount); }

void KivDiffuseFilter::setAmount(double value) { setPropertyValue(value, kAmount); }

int KivDiffuseFilter::edgeMode() const { return intValue(kEdgeMode); }

void KivDiffuseFilter::setEdgeMode(int value) { setPropertyValue(value, kEdgeMode); }
