#include "engine/adjustments/KivCheckerboardFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivCheckerboardOperation.h"

namespace {
const QString kSize = QStringLiteral("size");
const QString kOpacity = QStringLiteral("checkerboardOpacity");
const QString kOpacity2 = QStringLiteral("checkerboardOpacity2");
const QString kInvert = QStringLiteral("invert");
}  // namespace

KivCheckerboardFilter::KivCheckerboardFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivRenderFilter(std::move(image), std::move(layer), KivCheckerboardOperation::createOperation()) {}

void KivCheckerboardFilter::setSize(double size) {
    size_ = KivFilterValues::clamped(size, kMinSize, kMaxSize, kDefaultSize, 0);
    refresh();
}

void KivCheckerboardFilter::setCheckerboardOpacity(double opacity) {
    opacity_ = KivFilterValues::clamped(opacity, 0, 1, 1);
    refresh();
}

void KivCheckerboardFilter::setCheckerboardOpacity2(double opacity) {
    opacity2_ = KivFilterValues::clamped(opacity, 0, 1, 1);
    refresh();
}

void KivCheckerboardFilter::setInvert(bool invert) {
    invert_ = invert;
    refresh();
}

void KivCheckerboardFilter::updateOperationsParameters() {
    KivOperation2& op = operation();
    op.setParameter(origin(), QStringLiteral("origin"));
    op.setParameter(invert_, kInvert);
    op.setParameter(size_, kSize);
    op.setParameter(opacity_, kOpacity);
    op.setParameter(color(), QStringLiteral("color"));
    op.setParameter(opacity2_, kOpacity2);
    op.setParameter(color2(), QStringLiteral("color2"));
}

QVariantMap KivCheckerboardFilter::settings() const {
    return {{kSize, size_}, {kOpacity, opacity_}, {kOpacity2, opacity2_}, {kInvert, invert_}};
}

void KivCheckerboardFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kSize, [this](double v) { setSize(v); });
    KivFilterValues::restore(settings, kOpacity, [this](double v) { setCheckerboardOpacity(v); });
    KivFilterValues::restore(settings, kOpacity2, [this](double v) { setCheckerboardOpacity2(v); });
    KivFilterValues::restore(settings, kInvert, [this](double v) { setInvert(v != 0); });
}
