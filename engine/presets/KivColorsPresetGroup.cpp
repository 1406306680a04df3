/*
 * Turns swatch dictionaries into colour items and appends them with notifications held back; a
 * swatch that gives no colour is skipped and not counted.
 */
#include "engine/presets/KivColorsPresetGroup.h"

#include "engine/properties/KivColorPresetItem.h"

qint32 KivColorsPresetGroup::addItemsFromArrayACOorASE(const QVariantList& swatches) {
    disableNotifications();
    qint32 added = 0;
    for (const QVariant& swatch : swatches) {
        if (const auto colour = KivColorPresetItem::initWithDictACOorASE(swatch.toMap()); colour && addItem(colour))
            ++added;
    }
    enableNotifications();
    return added;
}
