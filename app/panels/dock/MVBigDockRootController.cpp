/*
 * Keeps at most one option panel in the bottom dock and swaps it when the active tool changes. The
 * notification leads to activeToolDidChange, which looks up the tool and passes it to
 * showPanelForTool; that deletes the old panel, asks panelForTool for a new one, styles it, puts
 * it in the layout and calls the handler. The choice depends on the tool and on the state of the
 * shared adjustment and filter edits, so an edit must already be running when its tool is shown,
 * or no panel appears. dockHeight is plain arithmetic and uses none of this state.
 */
#include "app/panels/dock/MVBigDockRootController.h"

#include "app/panels/dock/MVBigDockAdjustmentController.h"
#include "app/panels/dock/MVBigDockFilterController.h"
#include "app/panels/dock/MVColorBalanceAdjustmentController.h"
#include "app/panels/dock/MVCurvesAdjustmentController.h"
#include "app/panels/dock/MVLevelsAdjustmentController.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "foundation/KivObserver.h"

#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

MVBigDockRootController::MVBigDockRootController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    activeToolDidChangeObserver_ = KivObserver::observeNotification(
        KivToolsPresetContainer::ActiveToolDidChangeNotification, this, &MVBigDockRootController::activeToolDidChange);
}

// Releases the observer before the members go. By declaration order it would otherwise be released
// last, after panel_ and the handler that its callback uses.
MVBigDockRootController::~MVBigDockRootController() { activeToolDidChangeObserver_.reset(); }

MVBigDockFilterController* MVBigDockRootController::filterPanel() const {
    return dynamic_cast<MVBigDockFilterController*>(panel_.data());
}

MVBigDockAdjustmentController* MVBigDockRootController::adjustmentPanel() const {
    return dynamic_cast<MVBigDockAdjustmentController*>(panel_.data());
}

void MVBigDockRootController::activeToolDidChange(const Notification&) {
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    showPanelForTool(container ? container->activeTool() : nullptr);
}

void MVBigDockRootController::showPanelForTool(const std::shared_ptr<KivToolInterface>& tool) {
    // The old panel goes before the new one is built, so two never exist together. panel_ is a
    // QPointer and turns null if the panel was destroyed elsewhere, which makes this delete do
    // nothing.
    delete panel_.data();
    panel_ = panelForTool(tool);
    if (panel_) {
        // The titles and row labels in light grey, to read on the dark dock.
        QPalette palette = panel_->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        panel_->setPalette(palette);
        // The window's style sheet decides over palettes where it speaks.
        panel_->setStyleSheet(QStringLiteral("QLabel { color: rgb(204, 204, 204); }"));
        // From here the dock owns the panel and destroys it with itself.
        panel_->setParent(this);
        layout()->addWidget(panel_);
    }
    // Runs also when the tool has no panel, so the holder learns that the dock is now empty.
    if (panelChangedHandler_) panelChangedHandler_();
}

QWidget* MVBigDockRootController::panelForTool(const std::shared_ptr<KivToolInterface>& tool) {
    const auto dockTool = std::dynamic_pointer_cast<KivTool>(tool);
    // The cast gives null both for a null tool and for one that is not a KivTool.
    if (!dockTool || !dockTool->usesBigDock() || !dockTool->controllerName()) return nullptr;
    const auto type = static_cast<KivToolType>(dockTool->type());
    if (type == KivToolType::Adjustment || type == KivToolType::QuickAdjustment) {
        const KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
        if (!edit.isLayerAdjusting() && !edit.isQuickAdjusting()) return nullptr;
        const QString controller = dockTool->controllerName().value_or(QString());
        MVBigDockAdjustmentController* panel = nullptr;
        if (controller == QStringLiteral("MVLevelsAdjustmentController"))
            panel = new MVLevelsAdjustmentController(dockTool);
        else if (controller == QStringLiteral("MVColorBalanceAdjustmentController"))
            panel = new MVColorBalanceAdjustmentController(dockTool);
        else if (controller == QStringLiteral("MVCurvesAdjustmentController"))
            panel = new MVCurvesAdjustmentController(dockTool);
        else
            panel = new MVBigDockAdjustmentController(dockTool);
        // Called once the object is complete: a virtual such as buildRows(), if run from the base
        // constructor, would not reach the subclass's version.
        panel->build();
        return panel;
    }
    // Apply Last Filter runs the filter without its panel.
    if (type == KivToolType::Filter && KivFilterEdit::shared().isApplyingLast()) return nullptr;
    // Reached by every dock tool that is not an adjustment, whatever its type; the running filter
    // edit alone decides.
    return KivFilterEdit::shared().isFiltering() ? new MVBigDockFilterController : nullptr;
}

double MVBigDockRootController::dockHeight(double expectedContentHeight, QSizeF screenArea,
                                           bool overScreenHalfHeightAllowed, bool smallScreen) {
    // Content of 600 needs 644 with the bar. On an 800 by 600 area the longer side counts, so the
    // half-screen limit makes it 400, and the small-screen ceiling would cut that to 304.
    double height = expectedContentHeight + kNavigationBarHeight;
    const double screen = std::max(screenArea.width(), screenArea.height());
    // A screen area too small to judge (not laid out yet) sets no half-screen limit.
    if (screen > 200 && !overScreenHalfHeightAllowed) height = std::min(height, screen * 0.5);
    return std::min(height, smallScreen ? kSmallScreenCeiling : kCeiling);
}
