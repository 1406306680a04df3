/*
 * Offers a two-colour checkerboard as a render filter. buildProperties adds the size, the two
 * opacities and the invert switch to what the render base provides, and the accessors read and
 * write them by key. updateOperationsParameters sends them to the operation together with the
 * origin and the two colours, which come from inherited accessors.
 */
#include "engine/adjustments/KivCheckerboardFilter.h"

#include "engine/graph/KivCheckerboardOperation.h"

namespace {
// These keys name both the properties and the operation's parameters, so renaming one here means
// renaming it in the operation too. The opacity keys differ from the titles "Opacity" and "Opacity
// 2" shown to the user.
const QString kSize = QStringLiteral("size");
const QString kOpacity = QStringLiteral("checkerboardOpacity");
const QString kOpacity2 = QStringLiteral("checkerboardOpacity2");
const QString kInvert = QStringLiteral("invert");
}  // namespace

KivCheckerboardFilter::KivCheckerboardFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivRenderFilter(std::move(image), std::move(layer), KivCheckerboardOperation::createOperation()) {}

void KivCheckerboardFilter::updateOperationsParameters() {
    KivOperation2& op = operation();
    op.setParameter(origin(), QStringLiteral("origin"));
    op.setParameter(invert(), kInvert);
    op.setParameter(size(), kSize);
    // Opacity travels apart from the colour, so setting one leaves the other as it was.
    op.setParameter(checkerboardOpacity(), kOpacity);
    op.setParameter(color(), QStringLiteral("color"));
    op.setParameter(checkerboardOpacity2(), kOpacity2);
    op.setParameter(color2(), QStringLiteral("color2"));
}

void KivCheckerboardFilter::buildProperties() {
    KivRenderFilter::buildProperties();
    addNumberProperty(kSize, QStringLiteral("Size"), kMinSize, kMaxSize, kDefaultSize, 1, KivUnitPixel);
    // Opacities are stored as fractions, so 25 % is 0.25, and both start fully opaque.
    addPercentProperty(kOpacity, QStringLiteral("Opacity"), 0, 1, 1);
    addPercentProperty(kOpacity2, QStringLiteral("Opacity 2"), 0, 1, 1);
    addSwitchProperty(kInvert, QStringLiteral("Invert"), false);
}

double KivCheckerboardFilter::size() const { return floatValue(kSize); }

void KivCheckerboardFilter::setSize(double value) { setPropertyValue(value, kSize); }

double KivCheckerboardFilter::checkerboardOpacity() const { return floatValue(kOpacity); }

void KivCheckerboardFilter::setCheckerboardOpacity(double value) { setPropertyValue(value, kOpacity); }

double KivCheckerboardFilter::checkerboardOpacity2() const { return floatValue(kOpacity2); }

void KivCheckerboardFilter::setCheckerboardOpacity2(double value) { setPropertyValue(value, kOpacity2); }

bool KivCheckerboardFilter::invert() const { return boolValue(kInvert); }

void KivCheckerboardFilter::setInvert(bool value) { setPropertyValue(value, kInvert); }
