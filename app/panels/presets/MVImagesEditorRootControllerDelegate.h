#pragma once

#include "app/panels/presets/MVImageObjectDelegate.h"

// Told by an image editor screen opened for a row besides each choice: the
// image it ends with and its closing. A screen opened by the application for
// the active tool's pattern never calls these.
class MVImagesEditorRootControllerDelegate : public MVImageObjectDelegate {
public:
    virtual void imageEditorChanged(const std::shared_ptr<KivImagePresetItem>& image) = 0;
    virtual void imageEditorDidClose() = 0;
};
