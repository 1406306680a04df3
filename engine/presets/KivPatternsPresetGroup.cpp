/*
 * Turns the records of a PAT file into items of the group between disabling and enabling
 * notifications, counting those accepted.
 */
#include "engine/presets/KivPatternsPresetGroup.h"

#include "engine/presets/KivPatternPresetItem.h"

qint32 KivPatternsPresetGroup::addItemsFromArrayPAT(const QVariantList& records) {
    disableNotifications();
    qint32 added = 0;
    for (const QVariant& record : records) {
        if (const auto pattern = KivPatternPresetItem::patternWithDictPAT(record.toMap()); pattern && addItem(pattern))
            ++added;
    }
    enableNotifications();
    return added;
}
