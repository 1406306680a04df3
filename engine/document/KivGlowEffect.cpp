/*
 * Builds a glow from two graph nodes: the content node spreads the layer's alpha and the finalize
 * node finishes it for the inside or the outside of the shape. The "type" property and the
 * subclass's inner() select the operations in updateOperations. updateOperationsParameters
 * branches on the same two answers, because the distance and blur operations take different
 * parameters.
 */
#include "engine/document/KivGlowEffect.h"

#include "engine/document/KivEffectOperations.h"
#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivEffectOuterFinalizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/properties/KivProperties.h"

namespace {
const QString kRadius = QStringLiteral("radius");
const QString kHardness = QStringLiteral("hardness");
const QString kType = QStringLiteral("type");
}  // namespace

void KivGlowEffect::buildGlowProperties() {
    KivEffect::buildProperties();
    addPixelProperty(kRadius, QStringLiteral("Radius"), 1, 200, 10);
    addPercentProperty(kHardness, QStringLiteral("Hardness"), 0, 1, 0);
    // The numbers are minimum, maximum and default, so a new glow starts as type 2, the blur.
    addOptionListProperty(kType, QStringLiteral("Type"), 1, 2, 2, QStringLiteral("effectAlgorithmsPresetContainer"));
}

bool KivGlowEffect::distanceType() const { return properties()->integerForKey(kType) == 1; }

void KivGlowEffect::updateOperations() {
    if (distanceType())
        contentNode()->setOperation(KivDistanceOperation::createOperation());
    else
        contentNode()->setOperation(KivEffectOperations::makeGaussianBlur());
    if (inner())
        finalizeNode()->setOperation(KivEffectInnerFinalizeOperation::createOperation());
    else
        finalizeNode()->setOperation(KivEffectOuterFinalizeOperation::createOperation());
}

void KivGlowEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    const auto& content = contentNode();
    setParameter(content, kRadius, KivParameterValue(properties()->integerForKey(kRadius)));
    setParameter(content, kHardness, KivParameterValue(properties()->floatForKey(kHardness)));
    if (distanceType()) {
        // The distance operation learns the side from "position": 2 for an inner glow, 1 for an
        // outer one.
        setParameter(content, QStringLiteral("position"), KivParameterValue(inner() ? 2 : 1));
        setParameter(content, QStringLiteral("invertOutput"), KivParameterValue(0));
    } else {
        setParameter(content, QStringLiteral("sourceOffset"), KivParameterValue(CGPointMake(0, 0)));
        // The blur has no side to choose, so an inner glow inverts the alpha and spreads inwards
        // from the surroundings.
        setParameter(content, QStringLiteral("invertAlpha"), KivParameterValue(inner() ? 1 : 0));
    }
}

// The smaller factor wins: with sx 2 and sy 0.5 the radius is scaled by 0.5.
void KivGlowEffect::resizeWithScale(double sx, double sy) { scaleProperty(kRadius, std::min(sx, sy)); }
