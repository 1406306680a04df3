/*
 * Feeds a stripes operation from four properties plus the anchor and the first colour kept by
 * KivRenderFilter. buildProperties defines the properties, the accessors read and write them by
 * key, and updateOperationsParameters copies the whole set to the operation.
 */
#include "engine/adjustments/KivStripesFilter.h"

#include "engine/graph/KivStripesOperation.h"

namespace {
// Each string is both the property's key and the operation's parameter name, so renaming one
// affects both sides.
const QString kThickness = QStringLiteral("thickness");
const QString kSpacing = QStringLiteral("spacing");
const QString kAngle = QStringLiteral("angle");
const QString kOpacity = QStringLiteral("stripeOpacity");
}  // namespace

// The base keeps the operation and returns it from filterOperation(), so no pointer is kept here.
KivStripesFilter::KivStripesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivRenderFilter(std::move(image), std::move(layer), KivStripesOperation::createOperation()) {}

void KivStripesFilter::updateOperationsParameters() {
    KivOperation2& op = operation();
    // The anchor was fixed at construction, so a later change of selection does not shift the
    // stripes.
    op.setParameter(origin(), QStringLiteral("origin"));
    op.setParameter(thickness(), kThickness);
    op.setParameter(spacing(), kSpacing);
    op.setParameter(angle(), kAngle);
    op.setParameter(stripeOpacity(), kOpacity);
    op.setParameter(color(), QStringLiteral("color"));
}

void KivStripesFilter::buildProperties() {
    KivRenderFilter::buildProperties();
    addNumberProperty(kThickness, QStringLiteral("Thickness"), kMinLength, kMaxLength, kDefaultLength, 1, KivUnitPixel);
    addNumberProperty(kSpacing, QStringLiteral("Spacing"), kMinLength, kMaxLength, kDefaultLength, 1, KivUnitPixel);
    // Angles are in radians: the limits are ±π/2, and 0.017453292 is one degree, π / 180.
    addAngleProperty(kAngle, QStringLiteral("Angle"), -kMaxAngle, kMaxAngle, 0, 0.017453292f);
    // Opacity is held as a fraction, so the limits are 0 and 1, not 0 and 100.
    addPercentProperty(kOpacity, QStringLiteral("Opacity"), 0, 1, 1);
}

double KivStripesFilter::thickness() const { return floatValue(kThickness); }

void KivStripesFilter::setThickness(double value) { setPropertyValue(value, kThickness); }

double KivStripesFilter::spacing() const { return floatValue(kSpacing); }

void KivStripesFilter::setSpacing(double value) { setPropertyValue(value, kSpacing); }

double KivStripesFilter::angle() const { return floatValue(kAngle); }

void KivStripesFilter::setAngle(double value) { setPropertyValue(value, kAngle); }

double KivStripesFilter::stripeOpacity() const { return floatValue(kOpacity); }

void KivStripesFilter::setStripeOpacity(double value) { setPropertyValue(value, kOpacity); }
