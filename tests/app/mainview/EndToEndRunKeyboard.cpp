// The driven run of the keyboard in the window: tool letters, the tip's size,
// panning with space held, undo and a field that keeps its own keys.
#include "EndToEndRun.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivPanTool.h"
#include "engine/tools/KivSelectPolyLassoTool.h"
#include "engine/tools/KivTool.h"
#include "platform/UndoManager.h"
#include "tests/app/mainview/EventLoopWait.h"

#include <QApplication>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <functional>

namespace endtoend {

// All parts share one document and one undo history, so each part takes its own count before it
// acts. The paint tool chosen at the start stays the reference until the polygon lasso is picked.
bool EndToEndRun::keys() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    // The tool letters act on the canvas only while it has the keyboard, so the focus is waited
    // for before the first key.
    window_.canvasView()->setFocus();
    if (!runEventsUntil([&] { return QApplication::focusWidget() == window_.canvasView(); }))
        return fail("the canvas never took the keyboard");
    // The eraser is shut out by name, as needing a brush would not tell it from the paint tool.
    if (!typeForTool(Qt::Key_B, [](const KivTool& tool) { return tool.needsBrush() && tool.name() != QStringLiteral("Eraser"); }))
        return fail("B did not choose the paint tool");
    if (!typeForTool(Qt::Key_E, [](const KivTool& tool) { return tool.name() == QStringLiteral("Eraser"); }))
        return fail("E did not choose the eraser");
    // The first B could pass with the paint tool already active. Coming from the eraser, this one
    // has to switch.
    if (!typeForTool(Qt::Key_B, [](const KivTool& tool) { return tool.needsBrush() && tool.name() != QStringLiteral("Eraser"); }))
        return fail("B did not choose the paint tool again");
    // Kept to check that the same tool object is back after the pan and still active after typing
    // in the field.
    const auto brush = mainView_.activeTool();
    const int size = mainView_.brushSize();
    QTest::keyClick(keyTarget(), Qt::Key_BracketRight);
    if (mainView_.brushSize() <= size)
        return fail(QStringLiteral("] left the tip at %1 px from %2 px").arg(mainView_.brushSize()).arg(size));
    shot(QStringLiteral("01-tip-grown"));

    // The desktop's zoom keys: Ctrl+= a step in, Ctrl+- the step back out.
    const auto canvas = controller()->activeCanvas();
    if (!canvas) return fail("no canvas");
    const double fitted = canvas->canvasZoom();
    QTest::keyClick(keyTarget(), Qt::Key_Equal, Qt::ControlModifier);
    // Asks for clearly more than a rounding difference: from a zoom of 0.5 it has to pass 0.75.
    if (!runEventsUntil([&] { return canvas->canvasZoom() > fitted * 1.5 && idle(); }))
        return fail(QStringLiteral("Ctrl+= left the zoom at %1 from %2").arg(canvas->canvasZoom()).arg(fitted));
    shot(QStringLiteral("01-zoomed-in"));
    QTest::keyClick(keyTarget(), Qt::Key_Minus, Qt::ControlModifier);
    // The way back may be off by a thousandth: for 0.5 that is 0.0005.
    if (!runEventsUntil([&] { return std::abs(canvas->canvasZoom() - fitted) < fitted * 1e-3 && idle(); }))
        return fail(QStringLiteral("Ctrl+- left the zoom at %1, not %2").arg(canvas->canvasZoom()).arg(fitted));

    // Space held: a drag pans the canvas and paints nothing.
    const auto undo = controller()->activeMVDocument()->undoManager();
    const std::size_t steps = undo->undoCount();
    // Pressed without a release, so the pan tool is held for the whole drag until the release
    // further down.
    QTest::keyPress(keyTarget(), Qt::Key_Space);
    if (!std::dynamic_pointer_cast<KivPanTool>(mainView_.activeTool())) return fail("space did not hold the pan tool");
    // Where the picture's top left corner lies in the view before the drag; its shift afterwards
    // is how far the canvas was panned.
    const QPointF corner = onView({0.0, 0.0});
    if (!runEventsUntil([&] { return idle(); }) || !draw(Stroke{QString(), QString(), 0, {0.4, 0.4}, {0.6, 0.5}}))
        return fail("busy before the pan");
    if (!runEventsUntil([&] { return idle(); })) return fail("busy after the pan");
    const QPointF moved = onView({0.0, 0.0}) - corner;
    // A difference of two points on the same canvas, so the pan cancels out. If the picture is
    // shown 1000 by 500 pixels large, the drag is 200 by 50.
    const QPointF dragged = onView({0.6, 0.5}) - onView({0.4, 0.4});
    // The tool may take the first of the drag's 40 steps as its start only.
    const QPointF slack = dragged / 20.0;
    // One step of the drag is a fortieth and the slack is a twentieth, so two steps may be lost,
    // plus a pixel for rounding. A drag of 200 by 50 allows 11 and 3.5 pixels.
    if (std::abs(moved.x() - dragged.x()) > std::abs(slack.x()) + 1.0 ||
        std::abs(moved.y() - dragged.y()) > std::abs(slack.y()) + 1.0)
        return fail(QStringLiteral("the drag with space held moved the canvas by %1, %2, not %3, %4")
                        .arg(moved.x()).arg(moved.y()).arg(dragged.x()).arg(dragged.y()));
    if (undo->undoCount() != steps) return fail("the drag with space held painted");
    QTest::keyRelease(keyTarget(), Qt::Key_Space);
    if (mainView_.activeTool() != brush) return fail("releasing space did not give the brush back");
    shot(QStringLiteral("02-panned"));

    // Two strokes, one Ctrl+Z: exactly one step goes.
    if (!draw(sizedStroke()) || !runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail("the first stroke was not committed");
    // Each stroke is waited for on its own, so that the two are committed as separate steps before
    // the undo.
    if (!draw(selectedStroke()) || !runEventsUntil([&] { return undo->undoCount() == steps + 2 && idle(); }))
        return fail("the second stroke was not committed");
    QTest::keyClick(keyTarget(), Qt::Key_Z, Qt::ControlModifier);
    // Waits for any drop and not for exactly one step, so that undoing too much is reported by its
    // number below.
    if (!runEventsUntil([&] { return undo->undoCount() < steps + 2 && idle(); })) return fail("Ctrl+Z undid nothing");
    // Two more frames give a second undo from the same key press the time to show.
    nextFrame();
    nextFrame();
    if (undo->undoCount() != steps + 1)
        return fail(QStringLiteral("Ctrl+Z undid %1 steps").arg(steps + 2 - undo->undoCount()));

    // A numeric field keeps its keys: "5" is its digit and "e" no tool's letter.
    auto* bar = new QToolBar(&window_);
    window_.addToolBar(Qt::BottomToolBarArea, bar);
    auto* field = new QSpinBox(bar);
    bar->addWidget(field);
    bar->show();
    field->setFocus();
    if (!runEventsUntil([&] { return QApplication::focusWidget() == field; })) return fail("the field never took the keyboard");
    // Selects the field's text so that the digit replaces it rather than joining it.
    QTest::keyClick(keyTarget(), Qt::Key_A, Qt::ControlModifier);
    // The spin box refuses the letter, and it must not fall through to the window, where E chooses
    // the eraser.
    QTest::keyClicks(keyTarget(), QStringLiteral("e5"));
    if (field->value() != 5) return fail(QStringLiteral("typing 5 in the field gave %1").arg(field->text()));
    if (mainView_.activeTool() != brush) return fail("a key typed into the field switched the tool");
    // Deletes the field along with its bar, so the focus has to be given back to the canvas
    // afterwards.
    delete bar;
    window_.canvasView()->setFocus();
    if (!runEventsUntil([&] { return QApplication::focusWidget() == window_.canvasView(); }))
        return fail("the canvas never took the keyboard back");

    // The polygon lasso: the open end follows the mouse hovering with no button; Return closes the polygon.
    if (!pickTool(QStringLiteral("Polygon Lasso"))) return false;
    const auto lasso = std::dynamic_pointer_cast<KivSelectPolyLassoTool>(mainView_.activeTool());
    const auto image = controller()->activeKivImage();
    if (!lasso || !image) return fail("no polygon lasso");
    window_.canvasView()->setFocus();
    // Counted after the strokes and the undo, so that the polygon's single step can be told apart.
    const std::size_t selected = undo->undoCount();
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the polygon");
    for (const QPointF& corner : polygonCorners()) click(onView(corner));
    const QPointF hover{0.45, 0.6};
    // A move with no button pressed or held is what makes this a hover and not a drag.
    send(QEvent::MouseMove, onView(hover), Qt::NoButton, Qt::NoButton);
    nextFrame();
    nextFrame();
    shot(QStringLiteral("03-hovering"));
    const CGPoint end = lasso->lineHelper() ? lasso->lineHelper()->lastPoint() : CGPointZero;
    // The line's points are in image pixels while the hover is a fraction of the picture: on an
    // 800 by 600 image the end belongs at 360, 360, within 1.5 pixels.
    if (!lasso->lineHelper() || std::abs(end.x - hover.x() * image->size().width) > 1.5 ||
        std::abs(end.y - hover.y() * image->size().height) > 1.5)
        return fail(QStringLiteral("the open end stayed at %1, %2 under the hovering mouse").arg(end.x).arg(end.y));
    // The corners and the hover must leave the history alone; only the closing counts as a step.
    if (undo->undoCount() != selected) return fail("the polygon selected before Return");
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    // The step, the selection and the end of the work are waited for together, since a new step
    // alone would not show that something is selected.
    if (!runEventsUntil([&] {
            return undo->undoCount() == selected + 1 && image->select() && image->select()->hasSelection() && idle();
        }))
        return fail("Return did not close the polygon");
    nextFrame();
    shot(QStringLiteral("04-closed"));
    return quitWithTheKeys();
}

// The caller says what the right tool is and words the failure itself. The tool is asked for again
// on every pass, as the switch may come after the key, and a missing one counts as not chosen yet.
bool EndToEndRun::typeForTool(Qt::Key key, const std::function<bool(const KivTool&)>& chosen) {
    QTest::keyClick(keyTarget(), key);
    return runEventsUntil([&] { return mainView_.activeTool() && chosen(*mainView_.activeTool()); });
}

}  // namespace endtoend
