/*
 * Offers a Gaussian blur whose radius and edge mode live as named properties of the base class.
 * The getters and setters go through those properties, and updateOperationsParameters copies the
 * values into the operation. The constructor makes one operation, and filterOperation hands out
 * that same object on each call, so a caller that changes it changes the filter's own node.
 */
#include "engine/adjustments/KivGaussianBlurFilter.h"

#include "engine/graph/KivGaussianBlurOperation.h"

KivGaussianBlurFilter::KivGaussianBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivGaussianBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Gaussian Blur Node"));
}

std::shared_ptr<KivOperation2> KivGaussianBlurFilter::filterOperation() const { return operation_; }

bool KivGaussianBlurFilter::operationWritesInRAM() const { return operation_->onTheCPU(); }

void KivGaussianBlurFilter::buildProperties() {
    KivFilterable::buildProperties();
    addRadiusProperty(QStringLiteral("radius"), QStringLiteral("Radius"), kMinRadius, kMaxRadius, kDefaultRadius);
    addEdgeModeProperty();
}

double KivGaussianBlurFilter::radius() const { return floatValue(QStringLiteral("radius")); }

void KivGaussianBlurFilter::setRadius(double radius) { setPropertyValue(radius, QStringLiteral("radius")); }

int KivGaussianBlurFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivGaussianBlurFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivGaussianBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(radius(), QStringLiteral("radius"));
    // A hardness of 0 makes the operation skip its alpha division, so the blurred edge keeps its
    // full falloff.
    operation_->setParameter(0.0, QStringLiteral("hardness"));
}
