/*
 * Draws a stroke with a distance operation on the content node and a finalize operation on the
 * second node. The radius and position properties go to the distance operation, while hardness and
 * the finalize mode are fixed here. The base class versions run first in buildProperties() and
 * updateOperationsParameters(), so the values set here come after theirs.
 */
#include "engine/document/KivStrokeEffect.h"

#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/properties/KivProperties.h"

namespace {
const QString kRadius = QStringLiteral("radius");
const QString kPosition = QStringLiteral("position");
}  // namespace

const KivPresetItemClass& KivStrokeEffect::itemClass() {
    // Built on the first call, which also makes sure the base class's item exists before this one
    // takes its address.
    static const KivPresetItemClass c(QStringLiteral("KivStrokeEffect"), [] { return make<KivStrokeEffect>(); },
                                      &KivEffect::itemClass());
    return c;
}

void KivStrokeEffect::buildProperties() {
    KivEffect::buildProperties();
    addPixelProperty(kRadius, QStringLiteral("Radius"), 1, 200, 2);
    addOptionListProperty(kPosition, QStringLiteral("Position"), 1, 3, 1, QStringLiteral("strokePositionsContainer"));
    setDefaultColor(Color::blackColor());
}

int KivStrokeEffect::position() const { return properties()->integerForKey(kPosition); }

void KivStrokeEffect::updateOperations() {
    contentNode()->setOperation(KivDistanceOperation::createOperation());
    // The same finalize operation serves the three positions; the position itself matters to the
    // distance operation.
    finalizeNode()->setOperation(KivEffectInnerFinalizeOperation::createOperation());
}

void KivStrokeEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    const auto& content = contentNode();
    setParameter(content, kRadius, KivParameterValue(properties()->integerForKey(kRadius)));
    // A hard band with one anti-aliased pixel.
    setParameter(content, QStringLiteral("hardness"), KivParameterValue(1.0));
    setParameter(content, kPosition, KivParameterValue(position()));
    setParameter(content, QStringLiteral("invertOutput"), KivParameterValue(0));
    // The band united with the layer's own alpha.
    setParameter(finalizeNode(), QStringLiteral("reversed"), KivParameterValue(3));
}

// One width serves both axes, so an uneven resize follows the smaller scale.
void KivStrokeEffect::resizeWithScale(double sx, double sy) { scaleProperty(kRadius, std::min(sx, sy)); }
