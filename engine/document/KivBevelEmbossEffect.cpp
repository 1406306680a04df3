/*
 * Turns the effect's stored values into a lit edge through two graph nodes. buildProperties
 * declares the values with their ranges and defaults, updateOperations gives the nodes their
 * operations, and updateOperationsParameters copies the values into them. The content node works
 * out shadow and highlight strength from edge distance and angle, and the finalize node colours
 * them. Resizing and transforming the layer change the stored values, not the nodes.
 */
#include "engine/document/KivBevelEmbossEffect.h"

#include "engine/graph/KivDistanceAngleOperation.h"
#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <cmath>

namespace {
const QString kAngle = QStringLiteral("angle");
const QString kRadius = QStringLiteral("radius");
const QString kContrast = QStringLiteral("contrast");
const QString kBlurRadius = QStringLiteral("blurRadius");
const QString kOffset = QStringLiteral("offset");
const QString kHardEdges = QStringLiteral("hardEdges");
const QString kPosition = QStringLiteral("position");
const QString kShadowsOpacity = QStringLiteral("shadowsOpacity");
const QString kHighlightsOpacity = QStringLiteral("highlightsOpacity");
}  // namespace

const KivPresetItemClass& KivBevelEmbossEffect::itemClass() {
    // Built on the first call and shared afterwards. The factory makes an instance with its
    // properties still to be filled, and the last argument links the class to the one of
    // KivEffect.
    static const KivPresetItemClass c(QStringLiteral("KivBevelEmbossEffect"),
                                      [] { return make<KivBevelEmbossEffect>(); }, &KivEffect::itemClass());
    return c;
}

void KivBevelEmbossEffect::buildProperties() {
    // The base properties come first, so the ones added here extend the common set instead of
    // replacing it.
    KivEffect::buildProperties();
    // The angle is kept in radians: pi / 6 is 30°.
    addAngleProperty(kAngle, float(M_PI / 6));
    addPixelProperty(kRadius, QStringLiteral("Radius"), 1, 100, 3);
    addChoiceProperty(kContrast, QStringLiteral("Contrast"), 0, 5, 0);
    // The stored contrast stays within 0 to 5, and the operation receives that stored value. The
    // factor belongs to the property alone.
    if (const auto contrast = properties()->propertyForKey(kContrast)) contrast->setConversionFactor(100);
    addPixelProperty(kBlurRadius, QStringLiteral("Blur Radius"), 0, 30, 3);
    addPercentProperty(kOffset, QStringLiteral("Offset"), -1, 1, 0);
    addChoiceProperty(kHardEdges, QStringLiteral("Hard Edges"), 0, 1, 0);
    addOptionListProperty(kPosition, QStringLiteral("Position"), 1, 2, 2, QStringLiteral("bevelPositionsContainer"));
    addPercentProperty(kShadowsOpacity, QStringLiteral("Shadows Opacity"), 0, 1, 1);
    addPercentProperty(kHighlightsOpacity, QStringLiteral("Highlights Opacity"), 0, 1, 1);
    setDefaultColor(Color::whiteColor());
    setDefaultColor2(Color::blackColor());
}

void KivBevelEmbossEffect::updateOperations() {
    // A newly created operation holds none of the values set on the one it replaces, so
    // updateOperationsParameters has to follow.
    contentNode()->setOperation(KivDistanceAngleOperation::createOperation());
    finalizeNode()->setOperation(KivEffectInnerFinalizeOperation::createOperation());
}

void KivBevelEmbossEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    const auto& values = *properties();
    const auto& content = contentNode();
    setParameter(content, kAngle, KivParameterValue(values.floatForKey(kAngle)));
    // The pixel sizes are passed as whole numbers, while angle, offset, contrast and the opacities
    // keep their fractions.
    setParameter(content, kRadius, KivParameterValue(values.integerForKey(kRadius)));
    setParameter(content, kBlurRadius, KivParameterValue(values.integerForKey(kBlurRadius)));
    setParameter(content, kOffset, KivParameterValue(values.floatForKey(kOffset)));
    setParameter(content, kContrast, KivParameterValue(values.floatForKey(kContrast)));
    setParameter(content, kPosition, KivParameterValue(values.integerForKey(kPosition)));
    setParameter(content, kHardEdges, KivParameterValue(values.boolForKey(kHardEdges)));
    setParameter(content, kShadowsOpacity, KivParameterValue(values.floatForKey(kShadowsOpacity)));
    setParameter(content, kHighlightsOpacity, KivParameterValue(values.floatForKey(kHighlightsOpacity)));
    // Red: shadows in the second colour; green: highlights in the first.
    setParameter(finalizeNode(), QStringLiteral("reversed"), KivParameterValue(4));
}

void KivBevelEmbossEffect::resizeWithScale(double sx, double sy) {
    // A band has one width in both directions, so an uneven resize follows the smaller factor: 2
    // by 3 scales both radii by 2. Offset, contrast and opacities are relative values and stay as
    // they are.
    const double scale = std::min(sx, sy);
    scaleProperty(kRadius, scale);
    scaleProperty(kBlurRadius, scale);
}

void KivBevelEmbossEffect::transformWithLinearPart(double m00, double m10, double m01, double m11) {
    // Only the linear part arrives here, since moving a layer does not change where its light
    // comes from.
    turnAngleProperty(kAngle, m00, m10, m01, m11);
}
