#include "app/panels/dock/MVBigDockRootController.h"

#include "app/panels/dock/MVBigDockFilterController.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "foundation/KivObserver.h"

#include <QVBoxLayout>

#include <algorithm>

MVBigDockRootController::MVBigDockRootController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    activeToolDidChangeObserver_ = KivObserver::observeNotification(
        KivToolsPresetContainer::ActiveToolDidChangeNotification, this, &MVBigDockRootController::activeToolDidChange);
}

MVBigDockRootController::~MVBigDockRootController() { activeToolDidChangeObserver_.reset(); }

MVBigDockFilterController* MVBigDockRootController::panel() const { return panel_.data(); }

void MVBigDockRootController::activeToolDidChange(const Notification&) {
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    showPanelForTool(container ? container->activeTool() : nullptr);
}

void MVBigDockRootController::showPanelForTool(const std::shared_ptr<KivToolInterface>& tool) {
    delete panel_.data();
    if (panelForTool(tool)) {
        panel_ = new MVBigDockFilterController(this);
        layout()->addWidget(panel_);
    }
    if (panelChangedHandler_) panelChangedHandler_();
}

bool MVBigDockRootController::panelForTool(const std::shared_ptr<KivToolInterface>& tool) {
    const auto* dockTool = dynamic_cast<const KivTool*>(tool.get());
    if (!dockTool || !dockTool->usesBigDock() || !dockTool->controllerName()) return false;
    // Apply Last Filter runs the filter without its panel.
    if (dockTool->type() == static_cast<qint64>(KivToolType::Filter) && KivFilterEdit::shared().isApplyingLast())
        return false;
    return KivFilterEdit::shared().isFiltering();
}

double MVBigDockRootController::dockHeight(double expectedContentHeight, QSizeF screenArea,
                                           bool overScreenHalfHeightAllowed, bool smallScreen) {
    double height = expectedContentHeight + kNavigationBarHeight;
    const double screen = std::max(screenArea.width(), screenArea.height());
    // A screen area too small to judge (not laid out yet) sets no half-screen limit.
    if (screen > 200 && !overScreenHalfHeightAllowed) height = std::min(height, screen * 0.5);
    return std::min(height, smallScreen ? kSmallScreenCeiling : kCeiling);
}
