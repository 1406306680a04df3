/*
 * Holds the angle, height, amount and edge mode that relief filters share, and copies them into an
 * operation supplied by the subclass. buildProperties sets up the properties in panel order and
 * calls addSwitches partway, so a subclass can insert its own. updateOperationsParameters sends
 * just the four shared values, which leaves a subclass to pass on any switches it adds.
 */
#include "engine/adjustments/KivReliefFilter.h"

#include "engine/graph/KivOperation2.h"

KivReliefFilter::KivReliefFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                                 std::shared_ptr<KivOperation2> operation)
    : KivFilterable(std::move(image), std::move(layer)), operation_(std::move(operation)) {
    // The member is tested because the parameter has already been moved from. A null operation is
    // tolerated here and in updateOperationsParameters, and filterOperation then returns null.
    if (operation_) operation_->setName(QStringLiteral("Filter Node"));
}

void KivReliefFilter::buildProperties() {
    KivFilterable::buildProperties();
    // Steps of one degree.
    addAngleProperty(QStringLiteral("angle"), QStringLiteral("Angle"), -kMaxAngle, kMaxAngle, kDefaultAngle,
                     0.017453292f);
    addNumberProperty(QStringLiteral("height"), QStringLiteral("Height"), kMinHeight, kMaxHeight, kDefaultHeight, 1,
                      KivUnitPixel);
    addPercentProperty(QStringLiteral("amount"), QStringLiteral("Amount"), kMinAmount, kMaxAmount, kDefaultAmount);
    // This virtual call reaches a subclass's version only once construction has got that far, so
    // the properties must not be built from this class's constructor.
    addSwitches();
    addEdgeModeProperty();
}

double KivReliefFilter::angle() const { return floatValue(QStringLiteral("angle")); }

void KivReliefFilter::setAngle(double angle) { setPropertyValue(angle, QStringLiteral("angle")); }

double KivReliefFilter::height() const { return floatValue(QStringLiteral("height")); }

void KivReliefFilter::setHeight(double height) { setPropertyValue(height, QStringLiteral("height")); }

double KivReliefFilter::amount() const { return floatValue(QStringLiteral("amount")); }

void KivReliefFilter::setAmount(double amount) { setPropertyValue(amount, QStringLiteral("amount")); }

int KivReliefFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivReliefFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivReliefFilter::updateOperationsParameters() {
    if (!operation_) return;
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(static_cast<float>(angle()), QStringLiteral("angle"));
    // The cast drops any fraction, so a height of 4.9 reaches the operation as 4, while height()
    // still returns the property's own value.
    operation_->setParameter(static_cast<int>(height()), QStringLiteral("height"));
    operation_->setParameter(static_cast<float>(amount()), QStringLiteral("amount"));
}
