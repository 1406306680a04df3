#pragma once

#include "app/panels/presets/MVImageEditorRootController.h"

// The pattern screen: the image screen over the pattern library. Opened by
// the application for the active tool (standalone), a click gives the tool
// the pattern at once and the screen shows what the tool then holds.
class MVPatternEditorRootController : public MVImageEditorRootController {
public:
    explicit MVPatternEditorRootController(QWidget* parent = nullptr);

    std::shared_ptr<KivPresetContainer> presetContainer() const override;

protected:
    void chooseItem(const std::shared_ptr<KivImagePresetItem>& item) override;
};
