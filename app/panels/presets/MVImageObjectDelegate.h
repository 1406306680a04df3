#pragma once

#include <memory>

class KivImagePresetItem;

// Told the image (or pattern) just chosen on an image editor screen. This is all
// a control that opens the application's own pattern screen has to handle.
class MVImageObjectDelegate {
public:
    virtual ~MVImageObjectDelegate() = default;
    virtual void imageObjectChanged(const std::shared_ptr<KivImagePresetItem>& image) = 0;
};
