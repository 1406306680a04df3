#pragma once

#include <memory>

class KivPresetItem;

// Told the item the user clicked in a preset viewer or browser.
class MVGenericPresetViewerDelegate {
public:
    virtual ~MVGenericPresetViewerDelegate() = default;
    virtual void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) = 0;
};
