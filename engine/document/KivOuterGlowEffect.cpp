/*
 * Builds the shared glow properties, then sets their defaults to white at 0.5 opacity; its item
 * class has KivEffect's as parent.
 */
#include "engine/document/KivOuterGlowEffect.h"

const KivPresetItemClass& KivOuterGlowEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivOuterGlowEffect"), [] { return make<KivOuterGlowEffect>(); },
                                      &KivEffect::itemClass());
    return c;
}

void KivOuterGlowEffect::buildProperties() {
    buildGlowProperties();
    setDefaultColor(Color::whiteColor());
    setDefaultOpacity(0.5f);
}
