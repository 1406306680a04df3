#pragma once

#include <memory>

class KivColorPresetItem;

// Told by the colour editor screen about the colour it edits and its closing.
class MVColorsEditorRootControllerDelegate {
public:
    virtual ~MVColorsEditorRootControllerDelegate() = default;
    virtual void colorEditorChanged(const std::shared_ptr<KivColorPresetItem>& color) = 0;
    virtual void colorEditorDidClose() = 0;
    virtual void colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) = 0;
    virtual void colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>& color) = 0;
};
