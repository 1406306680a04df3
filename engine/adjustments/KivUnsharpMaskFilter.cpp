/*
 * Keeps the sharpening settings as keyed properties and hands them to a single operation, made in
 * the constructor and held from then on. The accessors here go to the properties, not to the
 * operation, which gets its values when updateOperationsParameters() copies the current ones over.
 * A key must therefore read the same where its property is built and in its getter and setter.
 */
#include "engine/adjustments/KivUnsharpMaskFilter.h"

#include "engine/adjustments/KivUnsharpMaskOperation.h"

KivUnsharpMaskFilter::KivUnsharpMaskFilter(std::shared_ptr<KivImage3> image,
                                           std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivUnsharpMaskOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivUnsharpMaskFilter::filterOperation() const { return operation_; }

// Asked of the operation rather than fixed here, so the answer follows the operation's own choice
// of where it writes.
bool KivUnsharpMaskFilter::operationWritesInRAM() const { return operation_->writesOutputOnTheCPU(); }

void KivUnsharpMaskFilter::buildProperties() {
    KivFilterable::buildProperties();
    addRadiusProperty(QStringLiteral("radius"), QStringLiteral("Radius"), kMinRadius, kMaxRadius, kDefaultRadius);
    // Limits and value are fractions although the property is a percentage: 1.5 stands for 150 %.
    addPercentProperty(QStringLiteral("amount"), QStringLiteral("Amount"), kMinAmount, kMaxAmount, kDefaultAmount);
    addNumberProperty(QStringLiteral("threshold"), QStringLiteral("Threshold"), 0, kMaxThreshold, 0, 1);
    addEdgeModeProperty();
}

double KivUnsharpMaskFilter::radius() const { return floatValue(QStringLiteral("radius")); }

void KivUnsharpMaskFilter::setRadius(double radius) { setPropertyValue(radius, QStringLiteral("radius")); }

double KivUnsharpMaskFilter::amount() const { return floatValue(QStringLiteral("amount")); }

void KivUnsharpMaskFilter::setAmount(double amount) { setPropertyValue(amount, QStringLiteral("amount")); }

double KivUnsharpMaskFilter::threshold() const { return floatValue(QStringLiteral("threshold")); }

void KivUnsharpMaskFilter::setThreshold(double threshold) { setPropertyValue(threshold, QStringLiteral("threshold")); }

int KivUnsharpMaskFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivUnsharpMaskFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivUnsharpMaskFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(static_cast<float>(radius()), QStringLiteral("radius"));
    operation_->setParameter(static_cast<float>(amount()), QStringLiteral("amount"));
    // Goes over as an int because the operation reads it back with intValue(); the cast drops any
    // fraction, so 12.9 would act as 12.
    operation_->setParameter(static_cast<int>(threshold()), QStringLiteral("threshold"));
}
