// The window's width on a 1280-pixel screen without a window manager: choosing
// each selection tool (whose options are many) and opening Levels and
// Hue/Saturation in the dock leave the window as the screen holds it, the
// right column, the dock and its Ok inside it. While the dock is open the
// whole picture is fitted into the view above it; once it closes, into the
// whole view again.
#include "WindowFitScript.h"
#include "WindowFitSteps.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "app/canvas/CanvasView.h"
#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/panels/dock/MVBigDockAdjustmentController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "engine/document/KivCanvas.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace windowfit {
namespace {

// Drives the started program through one widths phase and stops at the first step that fails,
// since each helper returns false through fail. The run checks the starting window, then measures
// window and right column for one selection tool after another, then opens and cancels two
// adjustments in the dock. driveWidths hands the result back to the driven program, while the test
// at the end runs in the test process, starts that program and reads its exit status.
class WidthsRun : public WindowFitSteps {
public:
    using WindowFitSteps::WindowFitSteps;

    bool run() {
        if (!startWithDocument() || !windowFitsTheScreen("at start")) return false;
        // windowFitsTheScreen asks for containment alone, so a narrow window would pass it.
        // Starting exactly as wide as the screen makes later growth visible: from 1280 pixels, one
        // more puts the right edge off the screen.
        if (windowRect().width() != screenRect().width())
            return fail("the window starts " + text(windowRect()) + " on a screen of " + text(screenRect()));
        const auto container = KivPresetManager::sharedInstance()->toolsContainer();
        QStringList selectionTools;
        // Without a container the loop runs over an empty list of the same type, and the count
        // below then reports the failure.
        for (const auto& tool : container ? container->tools() : decltype(container->tools()){})
            if (const auto kiv = std::dynamic_pointer_cast<KivTool>(tool);
                kiv && kiv->className().startsWith(QStringLiteral("KivSelect")))
                selectionTools << kiv->name();
        // An empty list would let the loop below pass without measuring anything.
        if (selectionTools.size() < 4) return fail("fewer selection tools than expected: " + selectionTools.join(", "));
        for (const QString& name : selectionTools)
            if (!pickAndMeasure(name)) return false;
        return dock(QStringLiteral("Levels")) && dock(QStringLiteral("Hue/Saturation"));
    }

private:
    bool rightColumnShows(const QString& when) {
        // The casts give the three buttons one common type, which the braced list needs.
        for (QWidget* widget : {static_cast<QWidget*>(mainView_.colorButton()), static_cast<QWidget*>(mainView_.undoButton()),
                                static_cast<QWidget*>(mainView_.layersButton())}) {
            if (!widget || !widget->isVisible()) return fail(when + " the right column is hidden");
            // Both rectangles are tested because a window that has grown past the screen still
            // contains a button that can't be seen.
            if (!windowRect().contains(globalRect(*widget)) || !screenRect().contains(globalRect(*widget)))
                return fail(when + " " + widget->objectName() + " is at " + text(globalRect(*widget)) + ", off the screen");
        }
        return true;
    }

    bool pickAndMeasure(const QString& name) {
        // An empty string means the pick succeeded; otherwise it holds the reason.
        const QString failure = pickFromToolColumn(mainView_, name);
        if (!failure.isEmpty()) return fail(failure);
        // The tool's options change the layout, so the measuring waits until the tool is active
        // and the program idle.
        if (!runEventsUntil([&] { return mainView_.activeTool() && mainView_.activeTool()->name() == name && idle(); }))
            return fail(name + " did not become active");
        shot(QStringLiteral("tool-%1").arg(QString(name).replace(QLatin1Char(' '), QLatin1Char('-'))));
        return windowFitsTheScreen("with " + name) && rightColumnShows("with " + name);
    }

    // The picture's rectangle on the canvas view.
    QRectF pictureOnView() const {
        const auto canvas = mainView_.shownCanvas() ? mainView_.shownCanvas()->canvas() : nullptr;
        // Without a document or canvas the rectangle is null. Its height of 0 then fails the check
        // that the picture grew after the dock closed.
        const auto shown = image();
        if (!canvas || !shown) return {};
        const CGRect r = canvas->convertRectFromDocumentSpace(CGRectMake(0, 0, shown->size().width, shown->size().height));
        return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
    }

    bool dock(const QString& title) {
        auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
        if (!dock) return fail("no dock");
        if (!choose(QStringLiteral("Adjust"), title)) return false;
        MVBigDockAdjustmentController* panel = nullptr;
        // The condition also fetches the panel, once the dock is visible, so panel is not null
        // after a successful wait.
        if (!runEventsUntil([&] { return dock->isVisible() && (panel = dock->adjustmentPanel()) && idle(); }))
            return fail(title + " showed no panel in the dock");
        // A slash would be read as a folder in the screenshot's path, so "Hue/Saturation" becomes
        // "dock-Hue-Saturation".
        const QString step = QStringLiteral("dock-%1").arg(QString(title).replace(QLatin1Char('/'), QLatin1Char('-')));
        shot(step);
        if (!windowFitsTheScreen("with " + title) || !rightColumnShows("with " + title)) return false;
        for (QWidget* part : {static_cast<QWidget*>(dock), static_cast<QWidget*>(panel->okButton())})
            if (!windowRect().contains(globalRect(*part)) || !screenRect().contains(globalRect(*part)))
                return fail(QStringLiteral("with %1 the dock's %2 is at %3 in the window %4")
                                .arg(title, part->objectName(), text(globalRect(*part)), text(windowRect())));
        // The picture whole above the dock.
        CanvasView* view = window_.canvasView();
        // The dock's top goes through global coordinates into the canvas view's own, in which the
        // picture is measured. With the view at global y 60 and the dock at 500, dockTop is 440.
        const int dockTop = view->mapFromGlobal(globalRect(*dock).topLeft()).y();
        const QRectF fitted = pictureOnView();
        // Half a pixel is allowed for fractional fitting. The lower limit is the dock's top, not
        // the view's height, because the view may reach behind the dock.
        if (fitted.top() < -0.5 || fitted.bottom() > dockTop + 0.5 || fitted.left() < -0.5 || fitted.right() > view->width() + 0.5)
            return fail(QStringLiteral("with %1 open the picture is at %2, %3 to %4, %5; the dock begins at %6")
                            .arg(title)
                            .arg(fitted.left())
                            .arg(fitted.top())
                            .arg(fitted.right())
                            .arg(fitted.bottom())
                            .arg(dockTop));
        // Cancel closes the dock without applying the adjustment, so the next title starts from
        // the same picture.
        QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !dock->isVisible() && idle(); })) return fail("Cancel left the dock of " + title);
        const QRectF refitted = pictureOnView();
        // The picture must gain more than one pixel: from 400 high, 401 still fails and 402
        // passes.
        if (refitted.height() <= fitted.height() + 1)
            return fail(QStringLiteral("after %1 the picture stays %2 high above where the dock was").arg(title).arg(refitted.height()));
        shot(step + QStringLiteral("-closed"));
        return true;
    }
};

}  // namespace

bool driveWidths(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return WidthsRun(window, mainView, folder).run();
}

}  // namespace windowfit

namespace {

TEST(WindowFit, ToolOptionsAndDocksLeaveTheWindowAsTheScreenHoldsItAndTheDockRefitsThePicture) {
    QString log;
    // The status is that of the driven process, and log receives the text shown if it isn't 0.
    const int status = runPhaseKeepingScreenshots(windowfit::PhaseVariable, windowfit::WidthsPhase,
                                                  windowfit::FolderVariable, windowfit::WindowSuffix, windowfit::Log,
                                                  QStringLiteral("WindowWidthInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
