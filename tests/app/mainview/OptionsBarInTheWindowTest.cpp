// The window at 1400 x 900 with the rectangle select tool, whose options bar
// holds the most controls: every column stays inside the window, the colour
// column on the right included, however wide the bar would like to be.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "app/documents/MVDocumentController.h"
#include "engine/tools/KivTool.h"

#include <QApplication>
#include <QScreen>
#include <QToolBar>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// Checks the layout by geometry, not by comparing pictures. A run waits for a document, fixes the
// window's size, picks the tool and lets events pass. It then compares the rectangles of three
// tool bars, and of the visible direct children of the colour column, with the window's own
// rectangle. The first step that fails ends the run with its message. The test at the end only
// asks for this phase and expects status 0, printing the log otherwise.
inline constexpr QSize WindowSize{1400, 900};

class OptionsBarRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        // A document and a canvas must exist before a tool is picked, and idle() keeps the resize
        // below from running into work left over from the start.
        if (!runEventsUntil([&] {
                return MVDocumentController::sharedDocumentController()->activeMVDocument() && mainView_.shownCanvas() &&
                       idle();
            }))
            return fail("no document at start");
        window_.setGeometry(QRect(QPoint(0, 0), WindowSize));
        if (const QString failed = pickFromToolColumn(mainView_, QStringLiteral("Select Rectangle")); !failed.isEmpty())
            return fail(failed);
        if (!runEventsUntil([&] {
                return mainView_.activeTool() && mainView_.activeTool()->name() == QStringLiteral("Select Rectangle") &&
                       idle();
            }))
            return fail("the rectangle select tool did not become active");
        // The layout settles once the bar has its new controls.
        int turns = 0;
        // The predicate turns true at its 21st evaluation, so this is a wait counted in turns and
        // not a check; its result is not used.
        runEventsUntil([&] { return ++turns > 20; });
        shot(QStringLiteral("01-select-rectangle"));

        // setGeometry only asks for a size: Qt holds a window to its minimum, so a bar with too
        // large a minimum shows as a width above 1400. This has to be tested first, because a
        // window grown to 1500 would still contain all its columns.
        if (window_.width() > WindowSize.width())
            return fail(QStringLiteral("the window grew to %1 px wide").arg(window_.width()));
        // This rectangle starts at 0,0, whereas geometry() is relative to a widget's parent, so
        // comparing the two is meaningful for bars that are direct children of the window.
        const QRect inside = window_.rect();
        for (const char* name : {"toolsBar", "optionsView", "rightView"}) {
            auto* column = window_.findChild<QToolBar*>(QString::fromLatin1(name));
            if (!column || !column->isVisible()) return fail(QStringLiteral("no %1 shown").arg(QString::fromLatin1(name)));
            const QRect geometry = column->geometry();
            // Touching the edge counts as inside: in a width of 1400, a column 300 wide fits at x
            // 1100 and fails at x 1101.
            if (!inside.contains(geometry))
                return fail(QStringLiteral("%1 at %2,%3 %4x%5 leaves the window of %6x%7")
                                .arg(QString::fromLatin1(name))
                                .arg(geometry.x())
                                .arg(geometry.y())
                                .arg(geometry.width())
                                .arg(geometry.height())
                                .arg(inside.width())
                                .arg(inside.height()));
        }
        // Every control of the colour column is drawn inside it.
        auto* colours = window_.findChild<QToolBar*>(QStringLiteral("rightView"));
        // The pointer needs no null check, since the loop above has already returned if
        // "rightView" was not found. The controls' positions are relative to the column, hence the
        // mapping into window coordinates before the comparison.
        for (QWidget* control : colours->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!control->isVisible()) continue;
            const QRect shown(control->mapTo(&window_, QPoint(0, 0)), control->size());
            if (!inside.contains(shown))
                return fail(QStringLiteral("the colour column's %1 leaves the window").arg(control->objectName()));
        }
        return true;
    }
};

}  // namespace

bool driveOptionsBar(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return OptionsBarRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, AtFourteenHundredPixelsTheSelectToolsOptionsLeaveTheColourColumnInsideTheWindow) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::OptionsBarPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("OptionsBarInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
