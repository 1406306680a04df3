/*
 * Holds the stack of more pages, derives its preferred size from the first page and closes itself
 * through the shell.
 */
#include "app/panels/options/MVToolMoreNavController.h"

#include "app/panels/options/MVToolMoreTableController.h"
#include "app/shell/MVAppController.h"

#include <algorithm>

MVToolMoreNavController::MVToolMoreNavController(QWidget* parent) : MVNavigationController(parent) {
    setObjectName(QStringLiteral("toolMore"));
}

MVToolMoreTableController* MVToolMoreNavController::rootPage() const {
    return count() > 0 ? dynamic_cast<MVToolMoreTableController*>(widget(0)) : nullptr;
}

void MVToolMoreNavController::closeAction() {
    if (MVAppController* app = MVAppController::sharedInstance()) app->dismissPopover(this, {});
}

QSize MVToolMoreNavController::sizeHint() const {
    const MVToolMoreTableController* page = rootPage();
    // Without a first page the height of 0 is raised to 100; a table 850 high is held to 600.
    return {320, std::clamp(page ? page->contentHeight() : 0, 100, 600)};
}
