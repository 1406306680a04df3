/*
 * Keeps the vignette's settings as properties and passes them, with the colour and the size of the
 * basis, to the operation held by the base class. The centre is treated apart from the rest: it is
 * set anew from the basis once the properties exist, and moves are confined to the image.
 */
#include "engine/adjustments/KivVignetteFilter.h"

#include "engine/document/KivImage3.h"
#include "engine/graph/KivVignetteOperation.h"

namespace {
const QString kRadius = QStringLiteral("radius");
const QString kHardness = QStringLiteral("hardness");
const QString kOpacity = QStringLiteral("vignetteOpacity");
const QString kProportional = QStringLiteral("proportional");
}  // namespace

KivVignetteFilter::KivVignetteFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivRenderFilter(std::move(image), std::move(layer), KivVignetteOperation::createOperation()) {}

// The percentages are kept as fractions, so the radius limit of 3 means 300 %. The centre's range
// and starting point are worked out here, from the image and the basis as they are at this moment.
void KivVignetteFilter::buildProperties() {
    KivFilterable::buildProperties();
    addPercentProperty(kRadius, QStringLiteral("Radius"), 0, kMaxRadius, kDefaultRadius);
    addPercentProperty(kHardness, QStringLiteral("Hardness"), 0, 1, kDefaultHardness);
    addPercentProperty(kOpacity, QStringLiteral("Opacity"), 0, 1, kDefaultOpacity);
    addSwitchProperty(kProportional, QStringLiteral("proportional"), true);
    addCenterProperties(centerRange(), basisCentre());
}

// Needs the centre properties to exist already, and replaces whatever centre they hold.
void KivVignetteFilter::propertiesBuilt() { startCenterAt(basisCentre()); }

// A basis at (100, 50) measuring 400 by 200 gives (300, 150).
CGPoint KivVignetteFilter::basisCentre() const { return CGPointMake(CGRectGetMidX(basis()), CGRectGetMidY(basis())); }

double KivVignetteFilter::radius() const { return floatValue(kRadius); }

void KivVignetteFilter::setRadius(double radius) { setPropertyValue(radius, kRadius); }

double KivVignetteFilter::hardness() const { return floatValue(kHardness); }

void KivVignetteFilter::setHardness(double hardness) { setPropertyValue(hardness, kHardness); }

double KivVignetteFilter::vignetteOpacity() const { return floatValue(kOpacity); }

void KivVignetteFilter::setVignetteOpacity(double opacity) { setPropertyValue(opacity, kOpacity); }

bool KivVignetteFilter::proportional() const { return boolValue(kProportional); }

void KivVignetteFilter::setProportional(bool proportional) { setPropertyValue(proportional, kProportional); }

// Spans the whole image even when the basis is a smaller selection, so the centre can be moved
// outside that selection. Without an image the range is empty.
CGRect KivVignetteFilter::centerRange() const {
    const auto img = image();
    return img ? CGRectMake(0, 0, img->size().width, img->size().height) : CGRectZero;
}

CGPoint KivVignetteFilter::center() const { return centerValue(); }

void KivVignetteFilter::moveCenterToLocation(CGPoint location) { moveCenterValueTo(location); }

void KivVignetteFilter::updateOperationsParameters() {
    KivOperation2& op = operation();
    const CGRect b = basis();
    op.setParameter(radius(), kRadius);
    op.setParameter(hardness(), kHardness);
    op.setParameter(vignetteOpacity(), kOpacity);
    op.setParameter(proportional(), kProportional);
    // The colour is not among the properties built above; it comes from the inherited color().
    op.setParameter(color(), QStringLiteral("color"));
    op.setParameter(center(), QStringLiteral("vignetteCenter"));
    // Only the size of the basis is passed, not its origin: the place of the ellipse comes from
    // the centre alone.
    op.setParameter(b.size.width, QStringLiteral("vignetteWidth"));
    op.setParameter(b.size.height, QStringLiteral("vignetteHeight"));
}
