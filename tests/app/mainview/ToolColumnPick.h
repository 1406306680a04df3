#pragma once

#include "app/mainview/MVMainViewController.h"
#include "app/panels/tools/MVSubtoolsIpadTableViewController.h"
#include "app/panels/tools/MVToolIpadButton.h"
#include "app/panels/tools/MVToolsCollectionController.h"
#include "app/panels/tools/MVToolsIpadController.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "tests/app/mainview/EventLoopWait.h"

#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <functional>

// Picks the tool from the tool column as a user does: a click on its button
// when the column shows it, else a hold on its pack's button and a click on
// its row of the sub-tools, with `whileOpen` called while they are shown. The
// failure, or nothing.
inline QString pickFromToolColumn(MVMainViewController& mainView, const QString& name,
                                  const std::function<void()>& whileOpen = {}) {
    // A click on the active pack's button would open its sub-tools over the canvas.
    if (mainView.activeTool() && mainView.activeTool()->name() == name) return {};
    if (QToolButton* button = mainView.toolButton(name)) {
        QTest::mouseClick(button, Qt::LeftButton);
        return {};
    }
    MVToolsIpadController* column = mainView.toolColumn();
    const auto container = KivPresetManager::sharedInstance()->toolsContainer();
    if (!column || !container) return QStringLiteral("no tool column");
    std::shared_ptr<KivToolInterface> tool;
    for (const auto& registered : container->tools())
        if (registered && registered->name() == name) tool = registered;
    for (MVToolIpadButton* pack : column->toolsCollectionController()->buttons()) {
        if (!tool || !pack->hasSubTools() || !pack->tool() || pack->tool()->toolpack() != tool->toolpack()) continue;
        QTest::mousePress(pack, Qt::LeftButton);
        const bool opened = runEventsUntil([&] {
            const auto* list = column->subtoolsController();
            return list && list->isVisible() && pack->isLongPress();
        });
        QTest::mouseRelease(pack, Qt::LeftButton);
        if (!opened) return QStringLiteral("holding the %1 button opened no sub-tools").arg(pack->objectName());
        MVSubtoolsIpadTableViewController* list = column->subtoolsController();
        const auto& tools = list->toolsArray();
        const auto row = std::find(tools.begin(), tools.end(), tool);
        if (row == tools.end()) return QStringLiteral("the %1 sub-tools lack the %2").arg(pack->objectName(), name);
        if (whileOpen) whileOpen();
        QListWidget* table = list->tableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(static_cast<int>(row - tools.begin()))).center());
        return {};
    }
    return QStringLiteral("no %1 tool in the tool column").arg(name);
}
