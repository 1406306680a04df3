/*
 * Holds the edge detection settings as named properties and hands them to one
 * KivEdgeDetectOperation. buildProperties() declares the properties, the getters and setters reach
 * them by key, and updateOperationsParameters() copies the current values over. The same key
 * strings link all three steps, so a key renamed in one place has to change in the others and in
 * the operation.
 */
#include "engine/adjustments/KivEdgeDetectFilter.h"

#include "engine/adjustments/KivEdgeDetectOperation.h"

KivEdgeDetectFilter::KivEdgeDetectFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivEdgeDetectOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivEdgeDetectFilter::filterOperation() const { return operation_; }

// The answer is the operation's own, so the filter and the operation cannot disagree about where
// the output is written.
bool KivEdgeDetectFilter::operationWritesInRAM() const { return operation_->writesOutputOnTheCPU(); }

void KivEdgeDetectFilter::buildProperties() {
    addLengthProperty(QStringLiteral("blurRadius"), QStringLiteral("Blur Radius"), 0, kMaxBlurRadius, 0, 1);
    // The amount is a fraction throughout: 1.0 stands for 100 %, and the operation multiplies by
    // it as it is.
    addPercentProperty(QStringLiteral("amount"), QStringLiteral("Amount"), kMinAmount, kMaxAmount, kDefaultAmount);
    addNumberProperty(QStringLiteral("threshold"), QStringLiteral("Threshold"), 0, kMaxThreshold, 0, 1);
    addEdgeModeProperty();
    addSwitchProperty(QStringLiteral("color"), QStringLiteral("color"), false);
    addSwitchProperty(QStringLiteral("black"), QStringLiteral("black"), false);
    KivFilterable::buildProperties();
}

double KivEdgeDetectFilter::blurRadius() const { return floatValue(QStringLiteral("blurRadius")); }

void KivEdgeDetectFilter::setBlurRadius(double blurRadius) { setPropertyValue(blurRadius, QStringLiteral("blurRadius")); }

double KivEdgeDetectFilter::amount() const { return floatValue(QStringLiteral("amount")); }

void KivEdgeDetectFilter::setAmount(double amount) { setPropertyValue(amount, QStringLiteral("amount")); }

double KivEdgeDetectFilter::threshold() const { return floatValue(QStringLiteral("threshold")); }

void KivEdgeDetectFilter::setThreshold(double threshold) { setPropertyValue(threshold, QStringLiteral("threshold")); }

int KivEdgeDetectFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivEdgeDetectFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

bool KivEdgeDetectFilter::color() const { return boolValue(QStringLiteral("color")); }

void KivEdgeDetectFilter::setColor(bool color) { setPropertyValue(color, QStringLiteral("color")); }

bool KivEdgeDetectFilter::black() const { return boolValue(QStringLiteral("black")); }

void KivEdgeDetectFilter::setBlack(bool black) { setPropertyValue(black, QStringLiteral("black")); }

void KivEdgeDetectFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(static_cast<float>(blurRadius()), QStringLiteral("blurRadius"));
    // The operation reads the threshold as an integer for its int uniform, so a fraction is cut
    // off here: 37.9 goes over as 37.
    operation_->setParameter(static_cast<int>(threshold()), QStringLiteral("threshold"));
    operation_->setParameter(static_cast<float>(amount()), QStringLiteral("amount"));
    // The two switches go over as booleans; the operation reads them as integers and takes 1 as
    // on.
    operation_->setParameter(color(), QStringLiteral("color"));
    operation_->setParameter(black(), QStringLiteral("black"));
}
