/*
 * Offers radius, angle and edge mode as properties and copies them, with the document's size, into
 * one motion blur operation that lives as long as the filter. The properties are the only store:
 * the getters and setters go through them, and the operation sees a new value at the next
 * updateOperationsParameters().
 */
#include "engine/adjustments/KivMotionBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivMotionBlurOperation.h"

// The image is copied to the base class, not moved, because its size is still read in the body.
// Without an image the document size stays 0 × 0.
KivMotionBlurFilter::KivMotionBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(image, std::move(layer)), operation_(KivMotionBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Motion Blur Node"));
    if (image) documentSize_ = image->size();
}

std::shared_ptr<KivOperation2> KivMotionBlurFilter::filterOperation() const { return operation_; }

void KivMotionBlurFilter::buildProperties() {
    KivFilterable::buildProperties();
    // The keys given here are the ones the getters, setters and operation parameters spell out
    // again, so a renamed key must change in all of them.
    addRadiusProperty(QStringLiteral("radius"), QStringLiteral("Radius"), kMinRadius, kMaxRadius, kDefaultRadius);
    addEdgeModeProperty();
    // Steps of 5°, shown to hundredths of a degree.
    addAngleProperty(QStringLiteral("angle"), QStringLiteral("Angle"), -kMaxAngle, kMaxAngle, 0, 0.0872665f, 2);
}

double KivMotionBlurFilter::radius() const { return floatValue(QStringLiteral("radius")); }

void KivMotionBlurFilter::setRadius(double radius) { setPropertyValue(radius, QStringLiteral("radius")); }

double KivMotionBlurFilter::angle() const { return floatValue(QStringLiteral("angle")); }

void KivMotionBlurFilter::setAngle(double angle) { setPropertyValue(angle, QStringLiteral("angle")); }

int KivMotionBlurFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivMotionBlurFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivMotionBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(radius(), QStringLiteral("radius"));
    operation_->setParameter(angle(), QStringLiteral("angle"));
    // The size is the one taken at construction; a later resize of the image is not picked up
    // here.
    KivFilterValues::setDocumentSize(*operation_, documentSize_);
}
