/*
 * Registers the overlay as a preset item class under KivEffect and sets up its finalize node: one
 * method installs the operation, another adds the overlay's parameter on top of those the base
 * effect sets.
 */
#include "engine/document/KivColorOverlayEffect.h"

#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"

const KivPresetItemClass& KivColorOverlayEffect::itemClass() {
    // Built once, on the first call; asking for the parent's item class here makes that one exist
    // first.
    static const KivPresetItemClass c(QStringLiteral("KivColorOverlayEffect"),
                                      [] { return make<KivColorOverlayEffect>(); }, &KivEffect::itemClass());
    return c;
}

void KivColorOverlayEffect::buildProperties() {
    KivEffect::buildProperties();
    setDefaultColor(Color::whiteColor());
}

void KivColorOverlayEffect::updateOperations() {
    finalizeNode()->setOperation(KivEffectInnerFinalizeOperation::createOperation());
}

void KivColorOverlayEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    // Opaque colour everywhere: the set cuts it to the layer's shape.
    setParameter(finalizeNode(), QStringLiteral("reversed"), KivParameterValue(2));
}
