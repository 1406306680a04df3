#include "engine/presets/KivBrushesPresetGroup.h"

#include "engine/presets/KivBrushPresetItem.h"

qint32 KivBrushesPresetGroup::addImportedBrushes(const std::vector<std::shared_ptr<KivBrushPresetItem>>& brushes) {
    disableNotifications();
    qint32 added = 0;
    for (const auto& brush : brushes)
        if (brush && addItem(brush)) ++added;
    enableNotifications();
    return added;
}
