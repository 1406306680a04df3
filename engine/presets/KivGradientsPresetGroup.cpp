/*
 * Turns GRD gradient dictionaries into gradient items with notifications off around the whole
 * loop, counting just those both built and accepted by addItem.
 */
#include "engine/presets/KivGradientsPresetGroup.h"

#include "engine/presets/KivGradientPresetItem.h"

qint32 KivGradientsPresetGroup::addItemsFromArrayGRD(const QVariantList& gradients) {
    disableNotifications();
    qint32 added = 0;
    for (const QVariant& gradient : gradients) {
        if (const auto made = KivGradientPresetItem::initWithDictGRD(gradient.toMap()); made && addItem(made)) ++added;
    }
    enableNotifications();
    return added;
}
