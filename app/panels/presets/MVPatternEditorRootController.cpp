#include "app/panels/presets/MVPatternEditorRootController.h"

#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"

MVPatternEditorRootController::MVPatternEditorRootController(QWidget* parent) : MVImageEditorRootController(parent) {
    setObjectName(QStringLiteral("MVPatternEditorRootController"));
    attachContainer();
}

std::shared_ptr<KivPresetContainer> MVPatternEditorRootController::presetContainer() const {
    return KivPresetManager::sharedInstance()->patternsContainer();
}

void MVPatternEditorRootController::chooseItem(const std::shared_ptr<KivImagePresetItem>& item) {
    if (!standalone()) {
        MVImageEditorRootController::chooseItem(item);
        return;
    }
    // The tool takes a copy; without a tool that takes patterns the image stays.
    const auto patterns = std::dynamic_pointer_cast<KivPatternsPresetContainer>(presetContainer());
    const auto pattern = std::dynamic_pointer_cast<KivPatternPresetItem>(item);
    if (const auto used = patterns && pattern ? patterns->setPatternInCurrentTool(pattern) : nullptr) setImage(used);
}
