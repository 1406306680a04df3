// The tool panels in the real window: the zoom panel's buttons show the
// document at 100 % and fitted to the view, the guidelines tool chosen with its
// key and its panel adds a horizontal guideline as one undo step, and the crop panel's Done crops to a
// box dragged on the canvas. The screen is kept after every step.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "app/canvas/CanvasView.h"
#include "app/controls/MVActionAuxButton.h"
#include "app/documents/MVDocumentController.h"
#include "app/panels/options/MVOptionsController.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/tools/KivCropTool.h"
#include "engine/tools/KivGuidelinesTool.h"
#include "platform/UndoManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace endtoend {
namespace {

// Drives the real main window through the zoom, guidelines and crop panels, in that order, and
// stops at the first step that fails. Each step makes its tool active, clicks a control on the
// options bar and lets events run until the canvas or document shows the result, then keeps a
// numbered screenshot. The zoom step leaves the document fitted to the view, so the crop step's
// drag starts and ends inside it. driveToolPanels runs the script on a given window, and the test
// at the end expects a zero status from the phase.
class ToolPanelsRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        return zoom() && addGuideline() && crop();
    }

private:
    // Null while no canvas is shown, so callers test the result before converting points with it.
    std::shared_ptr<KivCanvas> canvas() const {
        return mainView_.shownCanvas() ? mainView_.shownCanvas()->canvas() : nullptr;
    }
    // Screen points per document pixel.
    double zoomFactor() const {
        const auto shown = canvas();
        // At half size, 100 view points cover 200 document pixels, and 100 / 200 gives 0.5.
        // Without a canvas the result is 0, which can't pass for 100 %.
        return shown ? 100.0 / shown->convertSizeToDocumentSpace(CGSizeMake(100, 100)).width : 0;
    }

    // Looks the control up by object name again at each check, because a tool just chosen may not
    // have its controls on the bar yet. T narrows the search to one widget class and its
    // subclasses.
    template <class T>
    T* barControl(const QString& name) const {
        const MVOptionsController* options = mainView_.optionsController();
        T* control = nullptr;
        runEventsUntil([&] {
            control = options && options->optionsView() ? options->optionsView()->findChild<T*>(name) : nullptr;
            return control && control->isVisible() && control->isEnabled();
        });
        return control;
    }
    bool clickBar(const QString& name) {
        auto* button = barControl<QAbstractButton>(name);
        if (!button) return fail("no " + name + " on the options bar");
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    bool pick(const char* className) {
        const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
        // The script names a tool by class, while the column finds it by its name(), so the tool
        // set translates between the two.
        const auto tool = tools ? tools->toolByClassName(QLatin1String(className)) : nullptr;
        if (!tool) return fail(QStringLiteral("no %1 in the tool set").arg(QLatin1String(className)));
        const QString failure = pickFromToolColumn(mainView_, tool->name());
        if (!failure.isEmpty()) return fail(failure);
        // Compares the tool object itself, not its name: the very instance from the tool set has
        // to become active.
        return runEventsUntil([&] { return mainView_.activeTool() == tool; }) ||
               fail(QStringLiteral("%1 did not become active").arg(tool->name()));
    }

    bool zoom() {
        if (!pick("KivZoomTool")) return false;
        if (!clickBar(QStringLiteral("zoomTo100Percent"))) return false;
        // Accepts 0.99 to 1.01, and waits for idle so that the screenshot shows a settled canvas.
        if (!runEventsUntil([&] { return std::abs(zoomFactor() - 1.0) < 0.01 && idle(); }))
            return fail(QStringLiteral("100 % shows the document at %1").arg(zoomFactor()));
        shot(QStringLiteral("01-zoom-100"));
        if (!clickBar(QStringLiteral("zoomToFit"))) return false;
        const CGSize size = image()->size();
        // Fitted means that both document corners lie inside the view, give or take 2 points, and
        // that an edge meets the view's edge or the left and right margins match. A 1000 x 500
        // document in an 800 x 600 view shrinks to 800 x 400, with corners at (0, 100) and (800,
        // 500) if centred: inside, and touching on the left.
        const auto fits = [&] {
            const auto shown = canvas();
            CanvasView* view = window_.canvasView();
            if (!shown || !view) return false;
            const CGPoint a = shown->convertPointFromDocumentSpace(CGPointMake(0, 0));
            const CGPoint b = shown->convertPointFromDocumentSpace(CGPointMake(size.width, size.height));
            const double tolerance = 2;
            const bool inside = a.x >= -tolerance && a.y >= -tolerance && b.x <= view->width() + tolerance &&
                                b.y <= view->height() + tolerance;
            const bool touches = std::abs(a.x) <= tolerance || std::abs(a.y) <= tolerance ||
                                 std::abs(b.x - view->width()) <= tolerance ||
                                 std::abs(b.y - view->height()) <= tolerance || std::abs(a.x + b.x - view->width()) <= tolerance;
            return inside && touches;
        };
        // The zoom must also leave 100 %, or the state before the click could count as fitted. The
        // test document therefore needs a fitted zoom other than 100 %.
        if (!runEventsUntil([&] { return std::abs(zoomFactor() - 1.0) > 0.01 && fits() && idle(); }))
            return fail(QStringLiteral("Fit shows the document at %1, not fitted").arg(zoomFactor()));
        shot(QStringLiteral("02-zoom-fit"));
        return true;
    }

    bool addGuideline() {
        // The tool set offers the guidelines tool on its own key.
        QWidget* focus = QApplication::focusWidget();
        // The key goes to the widget with the focus, as typing would, and to the window when
        // nothing has it.
        QTest::keyClick(focus ? focus : &window_, Qt::Key_U);
        if (!runEventsUntil([&] { return std::dynamic_pointer_cast<KivGuidelinesTool>(mainView_.activeTool()) && idle(); }))
            return fail("U did not choose the guidelines tool");
        auto* button = dynamic_cast<MVToolIpadButton*>(mainView_.toolButton(QStringLiteral("Guidelines")));
        if (!button || !button->isVisible() || !button->isSelected())
            return fail("the tool column shows no chosen guidelines button");
        const auto undo = image()->undoManager();
        // Counted before the click, so steps from earlier work don't matter.
        const std::size_t steps = undo->undoCount();
        if (!clickBar(QStringLiteral("Add Horizontal"))) return false;
        const auto guidelines = image()->guidelines();
        // Exactly one guideline is expected, so the document must start with none.
        if (!runEventsUntil([&] { return guidelines->staticGuidelines().size() == 1 && idle(); }))
            return fail("Add Horizontal added no guideline");
        // The step closes with the event that made it.
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1; }) || undo->undoCount() != steps + 1)
            return fail(QStringLiteral("the guideline took %1 steps").arg(undo->undoCount() - steps));
        if (!guidelines->isAnyGuidelineSelected()) return fail("the new guideline is not selected");
        shot(QStringLiteral("03-guideline-added"));
        return true;
    }

    bool crop() {
        if (!pick("KivCropTool")) return false;
        const auto tool = std::dynamic_pointer_cast<KivCropTool>(mainView_.activeTool());
        if (!tool) return fail("the crop tool is not active");
        const MVOptionsController* options = mainView_.optionsController();
        // Searched for directly, since barControl waits for an enabled control and Done has to be
        // disabled here.
        auto* done = options && options->optionsView()
                         ? options->optionsView()->findChild<QPushButton*>(QStringLiteral("Done"))
                         : nullptr;
        if (!done || done->isEnabled()) return fail("Done is missing or enabled without a crop rectangle");
        const auto document = image();
        const CGSize before = document->size();
        const std::size_t steps = document->undoManager()->undoCount();
        // The box spans the middle half of each side: 400 x 300 in an 800 x 600 document.
        dragOnCanvas({0.25, 0.25}, {0.75, 0.75});
        if (!runEventsUntil([&] { return tool->cropRectExists() && !tool->creatingCropRect() && idle(); }))
            return fail("the dragged box left no crop rectangle");
        // Read before Done is clicked, as the size the document must have afterwards.
        const CGRect rect = KivCropTool::roundedRect(tool->cropRect());
        shot(QStringLiteral("04-cropping"));
        if (!clickBar(QStringLiteral("Done"))) return false;
        if (!runEventsUntil([&] {
                return CGSizeEqualToSize(document->size(), rect.size) &&
                       document->undoManager()->undoCount() == steps + 1 && idle();
            }))
            return fail("Done did not crop the document to the box");
        // With a box as large as the document, the size comparison above would hold without any
        // cropping.
        if (CGSizeEqualToSize(before, rect.size)) return fail("the box covered the whole document");
        shot(QStringLiteral("05-cropped"));
        return true;
    }

    // A drag of the mouse over the canvas between two fractions of the document.
    void dragOnCanvas(const QPointF& fromFraction, const QPointF& toFraction) {
        CanvasView* view = window_.canvasView();
        const auto shown = canvas();
        // Nothing is sent without a canvas; the caller then fails waiting for a crop rectangle.
        if (!view || !shown) return;
        const CGSize size = image()->size();
        // Turns a fraction of the document into a view point at the current zoom and position.
        const auto at = [&](const QPointF& fraction) {
            const CGPoint p = shown->convertPointFromDocumentSpace(
                CGPointMake(fraction.x() * size.width, fraction.y() * size.height));
            return QPointF(p.x, p.y);
        };
        const auto send = [view](QEvent::Type type, const QPointF& point, Qt::MouseButton button,
                                 Qt::MouseButtons buttons) {
            // Qt separates the button that caused an event from those still held: a move has no
            // causing button but the left one held, a release the reverse.
            QMouseEvent event(type, point, view->mapToGlobal(point), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        const QPointF from = at(fromFraction), to = at(toFraction);
        constexpr int Steps = 20;
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= Steps; ++step) {
            // Moves evenly along the line: from 200 to 600, step 1 lands on 220 and step 20 on 600
            // exactly.
            send(QEvent::MouseMove, from + (to - from) * (static_cast<double>(step) / Steps), Qt::NoButton,
                 Qt::LeftButton);
            int turns = 0;
            // False at the first check and true at the second, which gives the program a turn to
            // handle each move before the next.
            runEventsUntil([&] { return ++turns > 1; });
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

}  // namespace

bool driveToolPanels(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return ToolPanelsRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, ZoomPanelGuidelinesPanelAndCropPanel) {
    QString log;
    // The call fills the log, which is printed only if the status isn't zero.
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::ToolPanelsPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("ToolPanelsInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
