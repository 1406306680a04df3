/*
 * Scans the rows in order, skipping items of other classes; a row without an exact 32-bit number
 * matches 0.
 */
#include "engine/properties/KivPresetKeyNumberGroup.h"

#include "engine/properties/KivPresetKeyNumberItem.h"

std::shared_ptr<KivPresetItem> KivPresetKeyNumberGroup::itemForIntValue(qint32 value) const {
    for (const auto& item : items()) {
        const auto* row = dynamic_cast<const KivPresetKeyNumberItem*>(item.get());
        if (row && row->intValue() == value) return item;
    }
    return nullptr;
}
