#pragma once

#include "tests/app/mainview/EventLoopWait.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/layers/MVLayerActionSheet.h"
#include "app/panels/layers/MVLayerEffectsController.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"

#include <QAbstractButton>
#include <QAction>
#include <QTest>

#include <functional>

// The layers panel's sheets as a user works them, for the drivers of the
// window tests. Each answers the failure, or nothing.

// A click on the panel's `button`, then on the `entry` of the sheet it opens;
// `whileOpen` sees the sheet before the click.
inline QString chooseOnLayerSheet(MVLayersController& panel, QAbstractButton& button, const QString& entry,
                                  const std::function<void(MVLayerActionSheet&)>& whileOpen = {}) {
    QTest::mouseClick(&button, Qt::LeftButton);
    MVLayerActionSheet* sheet = nullptr;
    if (!runEventsUntil([&] { return (sheet = panel.presentedSheet()) && sheet->isVisible(); }))
        return QStringLiteral("the %1 button opened no sheet").arg(button.text());
    QAction* chosen = nullptr;
    for (QAction* action : sheet->actions())
        if (action->text() == entry) chosen = action;
    if (!chosen) return QStringLiteral("no %1 on the sheet: %2").arg(entry, sheet->entryTitles().join(", "));
    if (whileOpen) whileOpen(*sheet);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->actionGeometry(chosen).center());
    return {};
}

// The effects pages of the active layer, opened with the fx button's "Edit Effects...".
inline QString openLayerEffectsPages(MVLayersController& panel, MVLayersNavController& navigation,
                                     MVLayerEffectsController*& pages) {
    pages = nullptr;
    if (QString failure = chooseOnLayerSheet(panel, *panel.fxButtonItem(), QStringLiteral("Edit Effects..."));
        !failure.isEmpty())
        return failure;
    if (!runEventsUntil([&] {
            auto* stack = dynamic_cast<MVNavigationController*>(navigation.topViewController());
            pages = stack ? dynamic_cast<MVLayerEffectsController*>(stack->topViewController()) : nullptr;
            return pages && pages->isVisible();
        }))
        return QStringLiteral("Edit Effects... opened no effects pages");
    return {};
}
