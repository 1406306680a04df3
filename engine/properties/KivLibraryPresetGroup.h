#pragma once

#include "engine/properties/KivPresetGroup.h"

// The group of a library that its own area has not yet given a group
// class: duplicates are allowed, as in every library group.
class KivLibraryPresetGroup : public KivPresetGroup {
public:
    bool duplicatesAllowed() const override { return true; }

protected:
    friend class KivPresetGroup;
    using KivPresetGroup::KivPresetGroup;
};
