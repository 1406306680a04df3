// The layers panel's opacity slider held in the real window: the panel
// around it fades out and the screen there shows what the canvas draws (its
// own framebuffer is the reference); let go, the panel comes back as it was.
// A stroke across the picture gives the canvas something of its own under
// the panel.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/controls/MVSlider.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/layers/treeview/MVTreeTableView.h"
#include "app/panels/layers/treeview/MVTreeView.h"
#include "app/shell/MVSmartHidingFade.h"
#include "app/shell/UIViewControllerSmartHiding.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/tools/KivTool.h"
#include "platform/UndoManager.h"

#include <QScreen>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// The steps in run() build on each other: the stroke, the panel, the hold and the release all use
// the same window. One probe point is sampled before, during and after the hold, so the three
// colours can be compared.
class LayerOpacityFadeRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        mainView_.activeTool()->setColor(KivColorPresetItem::initWithRed(0.9, 0.2, 0.1));
        const auto undo = image()->undoManager();
        // The count before the stroke is the baseline. The drag counts as finished once exactly
        // one more undo step exists and the run is idle.
        const std::size_t steps = undo->undoCount();
        CanvasView* view = window_.canvasView();
        dragAcrossCanvas(QPointF(view->width() * 0.1, view->height() * 0.5),
                         QPointF(view->width() * 0.9, view->height() * 0.5), 40);
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); })) return fail("no stroke");

        auto* layers = window_.findChild<QToolButton*>(QStringLiteral("layersButton"));
        if (!layers) return fail("the window has no Layers button");
        QTest::mouseClick(layers, Qt::LeftButton);
        MVLayersNavController* navigation = mainView_.layersNavController();
        MVLayersController* panel = mainView_.layersPanel();
        // Visibility alone is not enough: a disabled slider would ignore the press below, and
        // nothing would fade.
        if (!runEventsUntil([&] { return navigation->isVisible() && panel->opacitySlider()->isEnabled() && idle(); }))
            return fail("the Layers button showed no panel with an opacity slider");
        MVTreeTableView* rows = panel->layersTreeView()->treeTableView();
        // The middle of the rows' area, which must lie over the canvas.
        const QPoint probe = rows->viewport()->mapTo(&window_, rows->viewport()->rect().center());
        // geometry() is in the coordinates of the view's parent, so the probe is mapped from the
        // window into that parent first.
        if (!view->geometry().contains(view->parentWidget()->mapFrom(&window_, probe)))
            return fail("the layers panel does not lie over the canvas");
        // Needed twice later: to show that the panel differed from the canvas, and to check that
        // it comes back.
        const QColor shownBefore = onScreen(probe);
        shot(QStringLiteral("01-panel"));

        MVSlider* slider = panel->opacitySlider();
        // Window coordinates, because the press goes to the window's handle and not to the slider.
        // The release reuses the same point, so the slider is held without being dragged.
        const QPoint press = slider->mapTo(&window_, slider->rect().center());
        QTest::mousePress(window_.windowHandle(), Qt::LeftButton, {}, press);
        // Waiting for the transition to stop as well as for the hiding state keeps the colours
        // from being sampled halfway through the fade.
        if (!runEventsUntil([&] {
                return panel->smartHidingFade().isHiding() && !panel->smartHidingFade().transition()->isRunning() &&
                       idle();
            }))
            return fail("holding the opacity slider faded nothing");
        if (smartHidingAlpha(panel->layersTreeView()) != 0.0) return fail("the layer rows did not fade out");
        nextTurns();
        shot(QStringLiteral("02-held"));
        const QColor held = onScreen(probe);
        // Read during the hold, so that anything the press changes in the picture shows in both
        // colours.
        const QColor canvas = onCanvas(probe);
        if (!close(held, canvas, 12))
            return fail(QStringLiteral("while held the panel shows %1 where the canvas draws %2 (before: %3)")
                            .arg(held.name(), canvas.name(), shownBefore.name()));
        // Without this check the comparison above could pass with no fade at all, if the panel's
        // colour already lay within 12 of the canvas.
        if (close(shownBefore, canvas, 12)) return fail("the panel looked like the canvas before: nothing to tell apart");

        QTest::mouseRelease(window_.windowHandle(), Qt::LeftButton, {}, press);
        if (!runEventsUntil([&] {
                return !panel->smartHidingFade().isHiding() && !panel->smartHidingFade().transition()->isRunning() &&
                       idle();
            }))
            return fail("letting go did not bring the panel back");
        nextTurns();
        shot(QStringLiteral("03-let-go"));
        if (!close(onScreen(probe), shownBefore, 12))
            return fail(QStringLiteral("after letting go the panel shows %1, not %2")
                            .arg(onScreen(probe).name(), shownBefore.name()));
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

private:
    // Each channel is judged by itself and alpha is ignored: with a tolerance of 12, reds of 200
    // and 212 match, 200 and 213 do not.
    static bool close(const QColor& a, const QColor& b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
    // The condition turns true on its eleventh evaluation, which gives pending paints time to run.
    static void nextTurns() {
        int turns = 0;
        runEventsUntil([&] { return ++turns > 10; });
    }
    // The screen at a point of the window, once what changed last is drawn.
    QColor onScreen(const QPoint& inWindow) const {
        nextTurns();
        const QImage shown = window_.screen()->grabWindow(0).toImage();
        // The grab is in device pixels: at a ratio of 2, global point (300, 200) is read at (600,
        // 400).
        const QPoint at = window_.mapToGlobal(inWindow) * shown.devicePixelRatio();
        return shown.valid(at) ? shown.pixelColor(at) : QColor();
    }
    // What the canvas itself draws at a point of the window.
    QColor onCanvas(const QPoint& inWindow) const {
        CanvasView* view = window_.canvasView();
        // This image holds only the canvas's own drawing, without the widgets lying over it, and
        // starts at the view's top left corner, hence the mapping into the view.
        const QImage drawn = view->grabFramebuffer();
        const QPoint at = view->mapFrom(&window_, inWindow) * drawn.devicePixelRatio();
        return drawn.valid(at) ? drawn.pixelColor(at) : QColor();
    }
};

}  // namespace

bool driveLayerOpacityFade(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return LayerOpacityFadeRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, HoldingTheLayersOpacitySliderShowsTheCanvasThroughThePanelUntilLetGo) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::LayerOpacityFadePhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("LayerOpacityFadeInTheWindow"), log);
    // The log is printed only when the status is not 0.
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
