/*
 * Registers the inner shadow as a preset class under KivEffect and builds the shared shadow
 * properties with 10.
 */
#include "engine/document/KivInnerShadowEffect.h"

const KivPresetItemClass& KivInnerShadowEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivInnerShadowEffect"), [] { return make<KivInnerShadowEffect>(); },
                                      &KivEffect::itemClass());
    return c;
}

void KivInnerShadowEffect::buildProperties() { buildShadowProperties(10); }
