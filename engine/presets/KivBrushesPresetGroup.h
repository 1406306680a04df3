#pragma once

#include "engine/properties/KivLibraryPresetGroup.h"

#include <memory>
#include <vector>

class KivBrushPresetItem;

// A group of the brush library. The same brush may stand in it more than once,
// and it is written with the storage manager's saving phase open so that a
// picture several brushes share is stored once.
class KivBrushesPresetGroup : public KivLibraryPresetGroup {
public:
    bool useOptimizedSaving() const override { return true; }

    // Appends (and selects) the brushes an imported file gave, in order, without
    // announcing each; the number added.
    qint32 addImportedBrushes(const std::vector<std::shared_ptr<KivBrushPresetItem>>& brushes);

protected:
    friend class KivPresetGroup;
    using KivLibraryPresetGroup::KivLibraryPresetGroup;
};
