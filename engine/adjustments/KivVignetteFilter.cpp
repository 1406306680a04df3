#include "engine/adjustments/KivVignetteFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivVignetteOperation.h"

namespace {
const QString kRadius = QStringLiteral("radius");
const QString kHardness = QStringLiteral("hardness");
const QString kOpacity = QStringLiteral("vignetteOpacity");
const QString kProportional = QStringLiteral("proportional");
}  // namespace

KivVignetteFilter::KivVignetteFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivRenderFilter(std::move(image), std::move(layer), KivVignetteOperation::createOperation()) {
    const CGRect b = basis();
    center_ = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
}

void KivVignetteFilter::setRadius(double radius) {
    radius_ = KivFilterValues::clamped(radius, 0, kMaxRadius, kDefaultRadius);
    refresh();
}

void KivVignetteFilter::setHardness(double hardness) {
    hardness_ = KivFilterValues::clamped(hardness, 0, 1, kDefaultHardness);
    refresh();
}

void KivVignetteFilter::setVignetteOpacity(double opacity) {
    opacity_ = KivFilterValues::clamped(opacity, 0, 1, kDefaultOpacity);
    refresh();
}

void KivVignetteFilter::setProportional(bool proportional) {
    proportional_ = proportional;
    refresh();
}

CGRect KivVignetteFilter::centerRange() const {
    const auto img = image();
    return img ? CGRectMake(0, 0, img->size().width, img->size().height) : CGRectZero;
}

void KivVignetteFilter::moveCenterToLocation(CGPoint location) {
    const CGRect r = centerRange();
    center_ = CGPointMake(KivFilterValues::clamped(location.x, 0, r.size.width, center_.x, 1),
                          KivFilterValues::clamped(location.y, 0, r.size.height, center_.y, 1));
    placeCenterHelper(center_);
    refresh();
}

void KivVignetteFilter::updateOperationsParameters() {
    KivOperation2& op = operation();
    const CGRect b = basis();
    op.setParameter(radius_, kRadius);
    op.setParameter(hardness_, kHardness);
    op.setParameter(opacity_, kOpacity);
    op.setParameter(proportional_, kProportional);
    op.setParameter(color(), QStringLiteral("color"));
    op.setParameter(center_, QStringLiteral("vignetteCenter"));
    op.setParameter(b.size.width, QStringLiteral("vignetteWidth"));
    op.setParameter(b.size.height, QStringLiteral("vignetteHeight"));
}

QVariantMap KivVignetteFilter::settings() const {
    return {{kRadius, radius_}, {kHardness, hardness_}, {kOpacity, opacity_}, {kProportional, proportional_}};
}

void KivVignetteFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kRadius, [this](double v) { setRadius(v); });
    KivFilterValues::restore(settings, kHardness, [this](double v) { setHardness(v); });
    KivFilterValues::restore(settings, kOpacity, [this](double v) { setVignetteOpacity(v); });
    KivFilterValues::restore(settings, kProportional, [this](double v) { setProportional(v != 0); });
}
