/*
 * Registers the drop shadow directly under the general effect class and builds its properties
 * through the shared shadow code.
 */
#include "engine/document/KivDropShadowEffect.h"

const KivPresetItemClass& KivDropShadowEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivDropShadowEffect"), [] { return make<KivDropShadowEffect>(); },
                                      &KivEffect::itemClass());
    return c;
}

void KivDropShadowEffect::buildProperties() { buildShadowProperties(15); }
