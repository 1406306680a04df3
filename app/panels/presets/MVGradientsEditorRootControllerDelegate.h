#pragma once

#include <memory>

class KivGradientPresetItem;

// Told by the gradient editor screen about the gradient it edits and its closing.
class MVGradientsEditorRootControllerDelegate {
public:
    virtual ~MVGradientsEditorRootControllerDelegate() = default;
    virtual void gradientEditorChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) = 0;
    virtual void gradientEditorDidClose() = 0;
    virtual void gradientObjectChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) = 0;
    virtual void gradientPropertyChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) = 0;
};
