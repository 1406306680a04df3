#pragma once

#include "app/panels/presets/MVImageEditorRootController.h"

class MVAppController;

// The pattern screen: the image screen over the pattern library. Opened by
// the application for the active tool (standalone), a click gives the tool
// the pattern at once and the screen shows what the tool then holds.
class MVPatternEditorRootController : public MVImageEditorRootController {
public:
    explicit MVPatternEditorRootController(QWidget* parent = nullptr);

    std::shared_ptr<KivPresetContainer> presetContainer() const override;

    // Installs the shell's pattern presenter over the application's one pattern
    // screen, a child of `parent` made on the first call and kept for as long
    // as `parent`: each call opens it on the active tool's pattern with the
    // caller as opener (who outlives the screen or is gone before the next
    // choice), or closes it.
    static void installStandaloneEditor(MVAppController& app, QWidget* parent);

protected:
    void chooseItem(const std::shared_ptr<KivImagePresetItem>& item) override;
};
