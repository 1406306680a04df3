/*
 * Decides which class makes a layer's effect set: an installed factory answers first, and
 * KivEffectSet makes the set when there is none.
 */
#include "engine/document/KivEffects.h"

#include "engine/document/KivEffectSet.h"
#include "engine/document/KivFillEffect.h"
#include "engine/properties/KivProperties.h"

// A function-local static, so the factory is constructed on first use, whatever the start-up
// order.
KivEffects::Factory& KivEffects::factory() {
    static Factory installed;
    return installed;
}

void KivEffects::setFactory(Factory factory) { KivEffects::factory() = std::move(factory); }

std::shared_ptr<KivEffects> KivEffects::initWithMerger(const std::shared_ptr<KivMerger>& merger) {
    // The null dictionary tells the factory that a new set is wanted, not a stored one.
    if (factory()) return factory()(nullptr, merger);
    return KivEffectSet::initWithMerger(merger);
}

std::shared_ptr<KivEffects> KivEffects::initWithDictionary(const QVariantMap& dictionary,
                                                           const std::shared_ptr<KivMerger>& merger) {
    if (factory()) return factory()(&dictionary, merger);
    return KivEffectSet::initWithDictionary(dictionary, merger);
}

int KivEffects::blending() const {
    const auto fill = fillEffect();
    return fill ? fill->properties()->integerForKey(QStringLiteral("blending")) : 0;
}
