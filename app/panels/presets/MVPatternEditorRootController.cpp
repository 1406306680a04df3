#include "app/panels/presets/MVPatternEditorRootController.h"

#include "app/shell/MVAppController.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"

#include <QPointer>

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

MVPatternEditorRootController* MVPatternEditorRootController::installStandaloneEditor(MVAppController& app,
                                                                                      QWidget* parent) {
    auto* root = new MVPatternEditorRootController(parent);
    root->setStandalone(true);
    const QPointer<MVPatternEditorRootController> screen = root;
    const QPointer<MVAppController> shell = &app;
    app.setPatternsPresenter([screen, shell](QWidget* sourceView, MVImageObjectDelegate* opener) {
        if (!screen || !shell || shell->dismissControllerIfVisible(screen)) return;
        screen->setObjectDelegate(opener);
        const auto patterns = std::dynamic_pointer_cast<KivPatternsPresetContainer>(screen->presetContainer());
        screen->setImage(patterns ? patterns->currentPattern() : nullptr);
        shell->presentPanel(screen, sourceView);
    });
    return root;
}
