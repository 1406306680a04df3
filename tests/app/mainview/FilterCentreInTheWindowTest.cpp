// A filter's centre on the canvas in the real window: Filters > Distort >
// Twirl... puts the twirl's centre at the image's middle; a click anywhere on
// the canvas takes it there, the panel's centre rows show where, and Cancel
// leaves the filter without a step.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/dock/MVBigDockFilterController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace endtoend {
namespace {

// Opens the Twirl filter from its submenu, moves its centre by a click on the canvas and cancels
// it, reading the position from the two spin boxes of the dock's filter panel. The click is
// computed in document space and converted by the canvas, so the test holds at any zoom or scroll
// position that leaves the point in view. The undo count noted before the filter opens must be
// unchanged after Cancel.
class FilterCentreRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        const auto undo = image()->undoManager();
        const std::size_t steps = undo->undoCount();
        auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
        if (!dock) return fail("no dock");
        if (!chooseFromSubmenu(QStringLiteral("Filters"), QStringLiteral("Distort"), QStringLiteral("Twirl...")))
            return false;
        // The dock has to be visible and hold a filter panel before its rows are looked up; until
        // then filterPanel may be null.
        if (!runEventsUntil([&] { return dock->isVisible() && dock->filterPanel() && idle(); }))
            return fail("Twirl... showed no panel in the dock");
        QDoubleSpinBox* x = dock->filterPanel()->spinBox(QStringLiteral("centerX"));
        QDoubleSpinBox* y = dock->filterPanel()->spinBox(QStringLiteral("centerY"));
        if (!x || !y) return fail("the twirl panel has no centre rows");
        const double width = image()->size().width, height = image()->size().height;
        // A spin box rounds to its number of decimals, so the middle is compared within 0.05 and
        // not exactly.
        if (std::abs(x->value() - width / 2) > 0.05 || std::abs(y->value() - height / 2) > 0.05)
            return fail("the centre does not start at the image's middle");
        shot(QStringLiteral("01-twirl-open"));

        // A click at a quarter across and three quarters down.
        const CGPoint target = CGPointMake(width / 4, height * 3 / 4);
        const CGPoint at = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(target);
        CanvasView* view = window_.canvasView();
        const QPointF point(at.x, at.y);
        // The events are built by hand to keep the fraction of the converted point, which the
        // whole-pixel positions of QTest::mouseClick would lose.
        QMouseEvent press(QEvent::MouseButtonPress, point, view->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        // In a release the button is named as the one that changed, while the set of held buttons
        // is already empty.
        QMouseEvent release(QEvent::MouseButtonRelease, point, view->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view, &release);
        // The canvas's pixels are larger than the document's at its zoom: within two of them.
        const double slack = 2 * std::max(width / view->width(), height / view->height()) + 1;
        if (!runEventsUntil([&] {
                // Both rows must arrive near the target and the program be idle, so the screenshot
                // shows the twirl drawn at its new centre.
                return idle() && std::abs(x->value() - target.x) < slack && std::abs(y->value() - target.y) < slack;
            }))
            return fail(QStringLiteral("the click left the centre at %1, %2 rather than %3, %4")
                            .arg(x->value()).arg(y->value()).arg(target.x).arg(target.y));
        shot(QStringLiteral("02-twirl-centre-clicked"));

        QTest::mouseClick(dock->filterPanel()->cancelButton(), Qt::LeftButton);
        // The end is read from the shared filter edit and not from the panel, so it is the
        // filtering itself that must have stopped.
        if (!runEventsUntil([&] { return !KivFilterEdit::shared().isFiltering() && idle(); }))
            return fail("Cancel did not end the twirl");
        // Neither opening the filter nor moving its centre may leave a step once it is cancelled.
        if (undo->undoCount() != steps) return fail("the cancelled twirl left an undo step");
        return true;
    }

private:
};

}  // namespace

bool driveFilterCentre(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return FilterCentreRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, AClickOnTheCanvasTakesTheTwirlsCentreThere) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::FilterCentrePhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("FilterCentreInTheWindow"), log);
    // A status other than zero fails the test and prints the log of the run.
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
