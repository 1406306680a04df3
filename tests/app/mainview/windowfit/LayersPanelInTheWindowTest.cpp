// The layers panel of the real window: it opens below the menu bar; the layer
// options page has a Back button, and Back and Escape go back a page; the
// effects pages open below the menu bar and Escape closes them, keeping what
// was done; the Group sheet opens inside the window and the screen, and the
// group its Add Group makes is in the list at once.
#include "WindowFitScript.h"
#include "WindowFitSteps.h"
#include "tests/app/mainview/LayerSheetSteps.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/layers/MVLayerActionSheet.h"
#include "app/panels/layers/MVLayerEffectsController.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/layers/MVLayerSimpleCell.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/layers/treeview/MVTreeView.h"
#include "engine/document/KivMerger.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace windowfit {
namespace {

// Opens the layers panel once and then takes it through the options page, the effects pages and
// the Group sheet. The first two parts end by waiting for the list, because the next one starts
// from the rows or buttons there. The panel and its navigation controller are looked up in run,
// before any helper uses them.
class LayersRun : public WindowFitSteps {
public:
    using WindowFitSteps::WindowFitSteps;

    bool run() {
        if (!startWithDocument()) return false;
        panel_ = mainView_.layersPanel();
        navigation_ = mainView_.layersNavController();
        if (!panel_ || !navigation_ || !mainView_.layersButton()) return fail("no layers panel");
        QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return navigation_->isVisible() && panel_->isVisible(); }))
            return fail("the Layers button showed no panel");
        if (!belowTheMenuBar(*navigation_, "the layers panel")) return false;
        shot(QStringLiteral("01-panel"));
        // The chain stops at the first failure, so no part starts from a page that the one before
        // it left open.
        return optionsPageGoesBack() && effectsPagesGoBack() && groupSheet();
    }

private:
    // The bar's last pixel row in screen coordinates, since QRect's bottom is top plus height
    // minus 1. A bar at 100 that is 24 high ends at 123. With no menu widget, the window's top row
    // stands in for it.
    int menuBarBottom() const {
        const QWidget* bar = window_.menuWidget();
        return bar ? globalRect(*bar).bottom() : windowRect().top();
    }
    bool belowTheMenuBar(const QWidget& widget, const char* what) {
        const QRect at = globalRect(widget);
        // Starting on the bar's last row already counts as overlap: with a bar ending at 123, a
        // widget must start at 124 or lower. It must also lie wholly inside the window.
        if (at.top() <= menuBarBottom() || !windowRect().contains(at))
            return fail(QStringLiteral("%1 is %2; the menu bar ends at %3 in the window %4")
                            .arg(QLatin1String(what), text(at))
                            .arg(menuBarBottom())
                            .arg(text(windowRect())));
        return true;
    }

    // Waits until the list is the top page and is visible, so callers may use it straight after a
    // click or key that leads back.
    bool atTheList() {
        return runEventsUntil([&] { return navigation_->topViewController() == panel_ && panel_->isVisible(); });
    }

    // Finds the row by the active layer's name, as the cells are searched by their title text. If
    // several visible rows share the name, the last one found is used.
    bool openOptions() {
        const auto shown = image();
        const QString name = shown && shown->activeLayer() ? shown->activeLayer()->name() : QString();
        MVLayerSimpleCell* row = nullptr;
        // The search is repeated on each turn of the wait, so rows that appear late are found as
        // well.
        if (!runEventsUntil([&] {
                for (QWidget* w : panel_->findChildren<QWidget*>())
                    if (auto* cell = dynamic_cast<MVLayerSimpleCell*>(w); cell && cell->isVisible() && cell->title()->text() == name)
                        row = cell;
                return row != nullptr;
            }))
            return fail("the layers panel shows no row for " + name);
        QTest::mouseClick(row->infoButton(), Qt::LeftButton);
        if (!runEventsUntil([&] {
                // The top page is fetched anew each time, because it remains the list until the
                // options page has been pushed.
                auto* page = dynamic_cast<MVLayerOptionsContoller*>(navigation_->topViewController());
                return page && page->isVisible();
            }))
            return fail("the info button opened no options page");
        return true;
    }

    // Opens the page twice, once to leave by Back and once by Escape, so each way is tested on a
    // page of its own.
    bool optionsPageGoesBack() {
        if (!openOptions()) return false;
        QToolButton* back = navigation_->backButton();
        if (!back || !back->isVisible()) return fail("the options page has no Back button");
        if (!belowTheMenuBar(*back, "Back")) return false;
        shot(QStringLiteral("02-options-page"));
        QTest::mouseClick(back, Qt::LeftButton);
        if (!atTheList()) return fail("Back did not lead back to the list");
        // The button comes from the navigation controller and is read again after the page has
        // gone, so it must outlive that page.
        if (back->isVisible()) return fail("the list shows Back");
        if (!openOptions()) return false;
        // The key goes to the main window rather than to the page, so the window has to pass
        // Escape on to the panel.
        QTest::keyClick(&window_, Qt::Key_Escape);
        if (!atTheList()) return fail("Escape did not lead back from the options page");
        shot(QStringLiteral("03-escaped-to-the-list"));
        return true;
    }

    bool effectsPagesGoBack() {
        MVLayerEffectsController* pages = nullptr;
        // The helper returns a text saying what went wrong, empty on success, and pages is used
        // only after that test.
        if (const QString failure = openLayerEffectsPages(*panel_, *navigation_, pages); !failure.isEmpty())
            return fail(failure);
        if (!belowTheMenuBar(*pages->closeButton(), "the effects page's Close")) return false;
        shot(QStringLiteral("04-effects-page"));
        const auto shown = image();
        QTest::keyClick(&window_, Qt::Key_Escape);
        if (!atTheList()) return fail("Escape did not close the effects pages");
        // Leaving the pages isn't enough: the image must also have ended its effects edit, which
        // is asked of the same image that was open before Escape.
        if (shown->isEditingLayerEffects()) return fail("Escape left the effects edit open");
        return true;
    }

    bool groupSheet() {
        const auto shown = image();
        // Both counts are taken before the sheet opens, as the checks below compare against them:
        // 3 layers in 3 rows must become 4 and 4.
        const std::size_t layers = shown->allMergers().size();
        const std::int64_t rows = panel_->layersTreeView()->numberOfRows();
        QRect at;
        if (const QString failure = chooseOnLayerSheet(*panel_, *panel_->groupButtonItem(), QStringLiteral("Add Group"),
                                                       [&](MVLayerActionSheet& sheet) {
                                                           // Measured while the sheet is open, and judged only
                                                           // after the helper has returned.
                                                           at = globalRect(sheet);
                                                           shot(QStringLiteral("05-group-sheet"));
                                                       });
            !failure.isEmpty())
            return fail(failure);
        if (!windowRect().contains(at) || !screenRect().contains(at))
            return fail("the Group sheet was " + text(at) + ", outside the window " + text(windowRect()));
        if (shown->allMergers().size() != layers + 1) return fail("Add Group added no group");
        // At once: no turn of the event loop after the click.
        if (panel_->layersTreeView()->numberOfRows() != rows + 1)
            return fail(QStringLiteral("the list has %1 rows after Add Group, not %2")
                            .arg(panel_->layersTreeView()->numberOfRows())
                            .arg(rows + 1));
        // Relies on the new group becoming the active layer, and goes from it through the tree's
        // item to its cell. Without an active layer the cell stays null and the check fails.
        const auto group = shown->activeLayer();
        QWidget* cell = group ? panel_->layersTreeView()->cellForItem(panel_->itemForMerger(group)) : nullptr;
        // Asks whether the cell would show whenever the panel does, so the answer doesn't depend
        // on the panel's own visibility at this moment.
        if (!cell || !cell->isVisibleTo(panel_)) return fail("the new group has no row in the list");
        shot(QStringLiteral("06-group-added"));
        return true;
    }

    // Both belong to the main view and are only borrowed here; run refuses to go on if either is
    // null.
    MVLayersController* panel_ = nullptr;
    MVLayersNavController* navigation_ = nullptr;
};

}  // namespace

bool driveLayers(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return LayersRun(window, mainView, folder).run();
}

}  // namespace windowfit

namespace {

TEST(WindowFit, TheLayersPanelOpensBelowTheMenuBarGoesBackAndShowsANewGroupAtOnce) {
    QString log;
    const int status = runPhaseKeepingScreenshots(windowfit::PhaseVariable, windowfit::LayersPhase,
                                                  windowfit::FolderVariable, windowfit::WindowSuffix, windowfit::Log,
                                                  QStringLiteral("LayersPanelInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
