#include "engine/adjustments/KivStripesFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivStripesOperation.h"

namespace {
const QString kThickness = QStringLiteral("thickness");
const QString kSpacing = QStringLiteral("spacing");
const QString kAngle = QStringLiteral("angle");
const QString kOpacity = QStringLiteral("stripeOpacity");
}  // namespace

KivStripesFilter::KivStripesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivRenderFilter(std::move(image), std::move(layer), KivStripesOperation::createOperation()) {}

void KivStripesFilter::setThickness(double thickness) {
    thickness_ = KivFilterValues::clamped(thickness, kMinLength, kMaxLength, kDefaultLength, 0);
    refresh();
}

void KivStripesFilter::setSpacing(double spacing) {
    spacing_ = KivFilterValues::clamped(spacing, kMinLength, kMaxLength, kDefaultLength, 0);
    refresh();
}

void KivStripesFilter::setAngle(double angle) {
    angle_ = KivFilterValues::clamped(angle, -kMaxAngle, kMaxAngle, 0);
    refresh();
}

void KivStripesFilter::setStripeOpacity(double opacity) {
    stripeOpacity_ = KivFilterValues::clamped(opacity, 0, 1, 1);
    refresh();
}

void KivStripesFilter::updateOperationsParameters() {
    KivOperation2& op = operation();
    op.setParameter(origin(), QStringLiteral("origin"));
    op.setParameter(thickness_, kThickness);
    op.setParameter(spacing_, kSpacing);
    op.setParameter(angle_, kAngle);
    op.setParameter(stripeOpacity_, kOpacity);
    op.setParameter(color(), QStringLiteral("color"));
}

QVariantMap KivStripesFilter::settings() const {
    return {{kThickness, thickness_}, {kSpacing, spacing_}, {kAngle, angle_}, {kOpacity, stripeOpacity_}};
}

void KivStripesFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kThickness, [this](double v) { setThickness(v); });
    KivFilterValues::restore(settings, kSpacing, [this](double v) { setSpacing(v); });
    KivFilterValues::restore(settings, kAngle, [this](double v) { setAngle(v); });
    KivFilterValues::restore(settings, kOpacity, [this](double v) { setStripeOpacity(v); });
}
