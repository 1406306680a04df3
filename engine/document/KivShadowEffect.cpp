/*
 * Builds a shadow from two graph operations: a blur on the content node that reads the layer at an
 * offset, and a finalize step on the second node. Subclasses choose the kind through inner(),
 * which decides both the finalize operation and whether the blur inverts alpha, so the two must
 * agree. The properties hold the user's values, and updateOperationsParameters() copies them into
 * the nodes.
 */
#include "engine/document/KivShadowEffect.h"

#include "engine/document/KivEffectOperations.h"
#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivEffectOuterFinalizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/properties/KivProperties.h"

#include <cmath>

namespace {
const QString kRadius = QStringLiteral("radius");
const QString kHardness = QStringLiteral("hardness");
const QString kAngle = QStringLiteral("angle");
const QString kDistance = QStringLiteral("distance");
}  // namespace

void KivShadowEffect::buildShadowProperties(float radius) {
    KivEffect::buildProperties();
    addPixelProperty(kRadius, QStringLiteral("Radius"), 1, 200, radius);
    addPercentProperty(kHardness, QStringLiteral("Hardness"), 0, 1, 0);
    addAngleProperty(kAngle, float(M_PI / 2));
    addPixelProperty(kDistance, QStringLiteral("Distance"), 0, 1000, 5);
    setDefaultColor(Color::blackColor());
    setDefaultOpacity(0.5f);
}

// Points from a shadow pixel back to its source, hence the minus signs. Distance 5 at a quarter
// turn gives about (0, -5): the blur reads five pixels lower in y, so the shadow lands five higher
// in y.
CGPoint KivShadowEffect::sourceOffset(int distance, double angle) {
    // The rotation by the angle applied to (−d, 0).
    return CGPointMake(-distance * std::cos(angle), -distance * std::sin(angle));
}

void KivShadowEffect::updateOperations() {
    contentNode()->setOperation(KivEffectOperations::makeGaussianBlur());
    if (inner())
        finalizeNode()->setOperation(KivEffectInnerFinalizeOperation::createOperation());
    else
        finalizeNode()->setOperation(KivEffectOuterFinalizeOperation::createOperation());
}

void KivShadowEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    const auto& values = *properties();
    const auto& content = contentNode();
    setParameter(content, kRadius, KivParameterValue(values.integerForKey(kRadius)));
    setParameter(content, kHardness, KivParameterValue(values.floatForKey(kHardness)));
    setParameter(content, QStringLiteral("invertAlpha"), KivParameterValue(inner() ? 1 : 0));
    setParameter(content, QStringLiteral("sourceOffset"),
                 KivParameterValue(sourceOffset(values.integerForKey(kDistance), double(values.floatForKey(kAngle)))));
    setParameter(finalizeNode(), QStringLiteral("reversed"), KivParameterValue(0));
}

void KivShadowEffect::resizeWithScale(double sx, double sy) {
    // Radius and distance have one value for both axes, so the smaller scale is used: 2 by 0.5
    // scales both by 0.5.
    const double scale = std::min(sx, sy);
    scaleProperty(kRadius, scale);
    scaleProperty(kDistance, scale);
}

// Turns the angle alone; lengths are handled by resizeWithScale().
void KivShadowEffect::transformWithLinearPart(double m00, double m10, double m01, double m11) {
    turnAngleProperty(kAngle, m00, m10, m01, m11);
}
