#pragma once

#include "engine/properties/KivLibraryPresetGroup.h"

// A group of the stamp library. Reading and writing run in the storage
// manager's loading and saving scopes, so that a file stores each distinct
// picture once.
class KivImagesPresetGroup : public KivLibraryPresetGroup {
public:
    bool useOptimizedSaving() const override { return true; }

protected:
    friend class KivPresetGroup;
    using KivLibraryPresetGroup::KivLibraryPresetGroup;
};
