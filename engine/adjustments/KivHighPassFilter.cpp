/*
 * Offers a high-pass effect with a radius and an amount, both kept as named properties of the base
 * class. The setters write the properties, and updateOperationsParameters carries them to the
 * single operation the constructor made, which does the pixel work.
 */
#include "engine/adjustments/KivHighPassFilter.h"

#include "engine/adjustments/KivHighPassOperation.h"

KivHighPassFilter::KivHighPassFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivHighPassOperation::createOperation()) {
    operation_->setName(QStringLiteral("HighPass Node"));
}

std::shared_ptr<KivOperation2> KivHighPassFilter::filterOperation() const { return operation_; }

bool KivHighPassFilter::operationWritesInRAM() const { return operation_->writesOutputOnTheCPU(); }

void KivHighPassFilter::buildProperties() {
    KivFilterable::buildProperties();
    addRadiusProperty(QStringLiteral("radius"), QStringLiteral("Radius"), kMinRadius, kMaxRadius, kDefaultRadius);
    addPercentProperty(QStringLiteral("amount"), QStringLiteral("Amount"), kMinAmount, kMaxAmount, kDefaultAmount);
}

double KivHighPassFilter::radius() const { return floatValue(QStringLiteral("radius")); }

void KivHighPassFilter::setRadius(double radius) { setPropertyValue(radius, QStringLiteral("radius")); }

double KivHighPassFilter::amount() const { return floatValue(QStringLiteral("amount")); }

void KivHighPassFilter::setAmount(double amount) { setPropertyValue(amount, QStringLiteral("amount")); }

void KivHighPassFilter::updateOperationsParameters() {
    // Both values go over as floats, the type in which the operation's combineRow reads the
    // amount. That amount multiplies the difference from the blur, so 0.5 halves the contrast
    // about mid grey.
    operation_->setParameter(static_cast<float>(radius()), QStringLiteral("radius"));
    operation_->setParameter(static_cast<float>(amount()), QStringLiteral("amount"));
}
