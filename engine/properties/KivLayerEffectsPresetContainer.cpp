/*
 * Supplies the layer-effects group class and item class to the preset containers' shared code.
 * Both kinds of group are built with whatever itemClass() finds at that moment, so a group made
 * before the effect set is registered keeps the base item class it was given.
 */
#include "engine/properties/KivLayerEffectsPresetContainer.h"

#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivLayerEffectsPresetGroup.h"
#include "engine/properties/KivPresetItem.h"

const KivPresetItemClass& KivLayerEffectsPresetContainer::itemClass() const {
    const KivPresetItemClass* effects = KivClassRegistry::shared().classNamed(QStringLiteral("KivEffects"));
    return effects ? *effects : KivPresetItem::itemClass();
}

std::shared_ptr<KivPresetGroup> KivLayerEffectsPresetContainer::groupWithURL(const QUrl& url) const {
    return KivPresetGroup::initWithURL<KivLayerEffectsPresetGroup>(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivLayerEffectsPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivLayerEffectsPresetGroup>(url, itemClass());
}

void KivLayerEffectsPresetContainer::createDefaultGroupAtURL(const QUrl& url) {
    saveNewGroup(*emptyGroupWithURL(url));
}
