#pragma once

#include "engine/properties/KivPresetGroup.h"

// The group of the tool registry's tools and favourite tools: duplicates are
// allowed, and reading and writing run in the storage manager's loading and
// saving scopes, so pixel data shared by several tools is stored once.
class KivToolsPresetGroup : public KivPresetGroup {
public:
    bool duplicatesAllowed() const override { return true; }
    bool useOptimizedSaving() const override { return true; }

protected:
    friend class KivPresetGroup;
    using KivPresetGroup::KivPresetGroup;
};
