/*
 * Runs the image editor screen over the pattern library and installs the application's standalone
 * copy of it. A screen opened for a row leaves choices to the base class, while the standalone one
 * hands the chosen pattern to the current tool and then shows what came back. The presenter makes
 * that screen on the first request and reuses it, setting the opener and the current pattern
 * before each showing.
 */
#include "app/panels/presets/MVPatternEditorRootController.h"

#include "app/shell/MVAppController.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"

#include <QPointer>

#include <memory>

MVPatternEditorRootController::MVPatternEditorRootController(QWidget* parent) : MVImageEditorRootController(parent) {
    setObjectName(QStringLiteral("MVPatternEditorRootController"));
    // A virtual call from the base constructor would not reach this class's presetContainer(),
    // whereas one made from here does.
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

void MVPatternEditorRootController::installStandaloneEditor(MVAppController& app, QWidget* parent) {
    // Reading the pattern library for the screen is slow on a first start: the
    // screen is made when it is first asked for, not with the window.
    auto screen = std::make_shared<QPointer<MVPatternEditorRootController>>();
    // The copies of the presenter share one holder through the shared pointer, so they find the
    // same screen. The guarded pointers turn null when the parent or the shell is destroyed, and
    // the presenter then does nothing.
    const QPointer<QWidget> owner = parent;
    const QPointer<MVAppController> shell = &app;
    app.setPatternsPresenter([screen, owner, shell](QWidget* sourceView, MVImageObjectDelegate* opener) {
        if (!shell || !owner) return;
        if (!*screen) {
            *screen = new MVPatternEditorRootController(owner);
            (*screen)->setStandalone(true);
        } else if (shell->dismissControllerIfVisible(*screen)) {
            // The call in the condition has already closed the visible screen; going on would open
            // it again.
            return;
        }
        MVPatternEditorRootController* root = *screen;
        root->setObjectDelegate(opener);
        const auto patterns = std::dynamic_pointer_cast<KivPatternsPresetContainer>(root->presetContainer());
        root->setImage(patterns ? patterns->currentPattern() : nullptr);
        shell->presentPanel(root, sourceView);
    });
}
