#pragma once

#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetKeyNumberGroup.h"

// The base of the fixed option lists whose group finds a row by its number
// (`itemForIntValue`).
class KivPresetKeyNumberContainer : public KivPresetContainer {
public:
    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override {
        return KivPresetGroup::initWithURL<KivPresetKeyNumberGroup>(url, itemClass());
    }
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override {
        return KivPresetGroup::initEmptyWithURL<KivPresetKeyNumberGroup>(url, itemClass());
    }
};
