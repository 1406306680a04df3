/*
 * Blurs a layer while keeping its edges, from a radius, a threshold and an edge mode held as
 * properties. The accessors work on the properties alone; updateOperationsParameters carries the
 * values to the operation, together with a quality flag that depends on whether the filter is
 * being applied.
 */
#include "engine/adjustments/KivSurfaceBlurFilter.h"

#include "engine/graph/KivSurfaceBlurOperation.h"

KivSurfaceBlurFilter::KivSurfaceBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivSurfaceBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Surface Blur Node"));
}

std::shared_ptr<KivOperation2> KivSurfaceBlurFilter::filterOperation() const { return operation_; }

void KivSurfaceBlurFilter::buildProperties() {
    KivFilterable::buildProperties();
    addLengthProperty(QStringLiteral("radius"), QStringLiteral("Radius"), kMinRadius, kMaxRadius, kDefaultRadius, 0);
    addNumberProperty(QStringLiteral("threshold"), QStringLiteral("Threshold"), kMinThreshold, kMaxThreshold,
                      kDefaultThreshold, 1);
    addEdgeModeProperty();
}

double KivSurfaceBlurFilter::radius() const { return floatValue(QStringLiteral("radius")); }

void KivSurfaceBlurFilter::setRadius(double radius) { setPropertyValue(radius, QStringLiteral("radius")); }

// Read as an integer, since the threshold counts whole levels, whereas the radius is read as a
// floating-point value.
int KivSurfaceBlurFilter::threshold() const { return intValue(QStringLiteral("threshold")); }

void KivSurfaceBlurFilter::setThreshold(int threshold) { setPropertyValue(threshold, QStringLiteral("threshold")); }

int KivSurfaceBlurFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivSurfaceBlurFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivSurfaceBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(radius(), QStringLiteral("radius"));
    // Passed in levels as it stands: 50 goes over as 50, not as a fraction of 255.
    operation_->setParameter(threshold(), QStringLiteral("threshold"));
    // The sparser sampling is for the live preview only.
    operation_->setParameter(isApplying(), QStringLiteral("highestQuality"));
}
