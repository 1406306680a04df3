/*
 * Binds a table page to a tool's properties, objects and actions as soon as the tool is set, and
 * presents the page through the shell.
 */
#include "app/panels/options/MVToolMorePage.h"

#include "app/shell/MVAppController.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivTool.h"

#include <algorithm>

void MVToolMorePage::setTool(const std::shared_ptr<KivTool>& tool) {
    tool_ = tool;
    configure();
}

void MVToolMorePage::configure() {
    const auto properties = tool_ ? tool_->properties() : nullptr;
    if (!properties) return;
    properties->configureTableViewController(*this);
    properties->configureObjectTableViewController(*this);
    properties->configureActionTableViewController(*this);
}

void MVToolMorePage::presentFrom(QWidget* anchor) {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // Content 200 high opens at 200, and content 700 high opens at 480.
    resize(320, std::min(contentHeight(), 480));
    app->presentPanel(this, anchor);
}
