#pragma once

#include "engine/properties/KivPresetGroup.h"

// The group of a fixed option list.
class KivPresetKeyNumberGroup : public KivPresetGroup {
public:
    // The first row whose number is `value`, or none.
    std::shared_ptr<KivPresetItem> itemForIntValue(qint32 value) const;

protected:
    friend class KivPresetGroup;
    using KivPresetGroup::KivPresetGroup;
};
