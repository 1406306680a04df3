/*
 * Builds on the shared glow code to make a glow inside the layer's shape. It adds a position
 * choice, starts white at half opacity, and hands the choice to the finalize node whenever the
 * parameters are updated.
 */
#include "engine/document/KivInnerGlowEffect.h"

#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/properties/KivProperties.h"

namespace {
const QString kPosition = QStringLiteral("position");
}  // namespace

const KivPresetItemClass& KivInnerGlowEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivInnerGlowEffect"), [] { return make<KivInnerGlowEffect>(); },
                                      &KivEffect::itemClass());
    return c;
}

void KivInnerGlowEffect::buildProperties() {
    buildGlowProperties();
    addOptionListProperty(kPosition, QStringLiteral("Position"), 1, 2, 1, QStringLiteral("glowPositionsContainer"));
    setDefaultColor(Color::whiteColor());
    setDefaultOpacity(0.5f);
}

void KivInnerGlowEffect::updateOperationsParameters() {
    KivGlowEffect::updateOperationsParameters();
    // Position 1 (Edge) sends 0; any other value, such as 2 (Center), sends 1.
    setParameter(finalizeNode(), QStringLiteral("reversed"),
                 KivParameterValue(properties()->integerForKey(kPosition) == 1 ? 0 : 1));
}
