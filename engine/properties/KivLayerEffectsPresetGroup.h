#pragma once

#include "engine/properties/KivPresetGroup.h"

// The group of the layer-effect sets: duplicates are allowed.
class KivLayerEffectsPresetGroup : public KivPresetGroup {
public:
    bool duplicatesAllowed() const override { return true; }

protected:
    friend class KivPresetGroup;
    using KivPresetGroup::KivPresetGroup;
};
