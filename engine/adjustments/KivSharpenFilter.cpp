/*
 * Sharpens a layer by an adjustable strength and edge mode. The setters write properties, and
 * updateOperationsParameters copies these to the operation, so a new value reaches the operation
 * at the next update.
 */
#include "engine/adjustments/KivSharpenFilter.h"

#include "engine/graph/KivSharpenOperation.h"

KivSharpenFilter::KivSharpenFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivSharpenOperation::createOperation()) {
    operation_->setName(QStringLiteral("Sharpen Node"));
}

std::shared_ptr<KivOperation2> KivSharpenFilter::filterOperation() const { return operation_; }

void KivSharpenFilter::buildProperties() {
    KivFilterable::buildProperties();
    addNumberProperty(QStringLiteral("strength"), QStringLiteral("Strength"), kMinStrength, kMaxStrength,
                      kDefaultStrength, 1);
    // Provides the property that edgeMode() and setEdgeMode() reach by the key "edgeMode".
    addEdgeModeProperty();
}

double KivSharpenFilter::strength() const { return floatValue(QStringLiteral("strength")); }

void KivSharpenFilter::setStrength(double strength) { setPropertyValue(strength, QStringLiteral("strength")); }

int KivSharpenFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivSharpenFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivSharpenFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    // The operation takes a fraction, not the panel's number: 1 becomes 0, 50 becomes 0.49 and 100
    // becomes 0.99.
    operation_->setParameter(operationStrength(strength()), QStringLiteral("strength"));
}
