// The driven runs of the tools on the canvas: brush size, selections, fills,
// smudge, wet paint, retouching, the free transform, the move tool and the crop.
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
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/tools/KivCropTool.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivTool.h"
#include "platform/UndoManager.h"
#include "tests/app/mainview/EventLoopWait.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>

namespace endtoend {

// Sets the Pencil's size to 12 and then to 40, paints one stroke and takes it back with Ctrl+Z.
// Composites are saved of the blank, the painted and the undone document.
bool EndToEndRun::brushSize() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!saveComposite(BlankComposite)) return fail("no composite");
    if (!pickTool(QStringLiteral("Pencil"))) return false;
    if (!setBrushSize(12, QStringLiteral("01-size-12"))) return false;
    if (!setBrushSize(40, QStringLiteral("02-size-40-dragged"))) return false;
    const auto undo = controller()->activeMVDocument()->undoManager();
    // Taken after the tool and its size are set, so that the stroke alone has to add one step and
    // the undo has to return to this count.
    const std::size_t steps = undo->undoCount();
    // A stroke is drawn only when the wait for an idle program succeeds; a failed wait skips
    // draw() and ends the run.
    if (!runEventsUntil([&] { return idle(); }) || !draw(sizedStroke())) return fail("busy before the stroke");
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail("the pencil stroke was not committed");
    shot(QStringLiteral("03-painted"));
    if (!saveComposite(SizedComposite)) return fail("no composite");
    QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
    if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); })) return fail("Edit > Undo did not undo the stroke");
    shot(QStringLiteral("04-undone"));
    if (!saveComposite(UndoneComposite)) return fail("no composite");
    return quitWithTheKeys();
}

// Drags a selection box, checks on the screen that its outline shows, and paints a stroke while
// the selection stands. The rest of the run, including the quitting, is in shiftDragAndDeselect,
// which needs the selection left by this part.
bool EndToEndRun::selection() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!saveComposite(BlankComposite)) return fail("no composite");
    if (!pickTool(selectionBox().tool)) return false;
    const auto undo = controller()->activeMVDocument()->undoManager();
    const auto image = controller()->activeKivImage();
    const std::size_t steps = undo->undoCount();
    if (!runEventsUntil([&] { return idle(); }) || !draw(selectionBox())) return fail("busy before the box");
    // The undo step alone does not prove a selection, so the image is asked too. Its select() may
    // be null, hence the test before hasSelection().
    if (!runEventsUntil([&] {
            return undo->undoCount() == steps + 1 && image->select() && image->select()->hasSelection() && idle();
        }))
        return fail("the dragged box selected nothing");
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-selected"));
    // Read from the canvas's framebuffer, so it comes after the frames above have given the
    // outline time to be drawn.
    if (!antsShown()) return fail("no marching ants along the box's top edge");
    if (!paintStroke(selectedStroke())) return false;
    shot(QStringLiteral("02-painted"));
    if (!saveComposite(SelectedComposite)) return fail("no composite");
    return shiftDragAndDeselect();
}

// Moves the existing selection by a Shift drag, then removes it by a double click inside it, and
// checks the name of each undo step. The selection tool is picked again first, because the painted
// stroke used another tool.
bool EndToEndRun::shiftDragAndDeselect() {
    if (!pickTool(selectionBox().tool)) return false;
    const auto undo = controller()->activeMVDocument()->undoManager();
    const auto image = controller()->activeKivImage();
    if (!image->selectable()) return fail("no selection to drag");
    // The bounds are in document space, so the comparison after the drag does not depend on the
    // canvas's zoom.
    const CGRect before = image->selectable()->contentBoundsInDocumentSpace();
    const std::size_t steps = undo->undoCount();
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the Shift drag");
    // Shift goes down before the first mouse event and up after the last, so that the whole drag
    // happens with the key held.
    QTest::keyPress(keyTarget(), Qt::Key_Shift, Qt::ShiftModifier);
    dragOnView(onView(ShiftDragFrom), onView(ShiftDragTo));
    QTest::keyRelease(keyTarget(), Qt::Key_Shift, Qt::NoModifier);
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail("the Shift drag did not move the selection");
    // One more undo step could also come from a new selection drawn by the drag. The title tells
    // the two apart; a missing title is reported as "?".
    if (undoTitle(*undo) != QStringLiteral("Move Selection"))
        return fail(QStringLiteral("the Shift drag's step is %1").arg(undoTitle(*undo).value_or(QStringLiteral("?"))));
    const CGRect after = image->selectable()->contentBoundsInDocumentSpace();
    const double dx = CGRectGetMinX(after) - CGRectGetMinX(before), dy = CGRectGetMinY(after) - CGRectGetMinY(before);
    // The drag in document pixels, from its fractions of the width. A drag of 0.2 on a width of
    // 1000 is 200 pixels; one of its 40 steps is 5, and the tolerance below is 200 / 20 + 1 = 11.
    // Vertically the selection must not move at all, and its width must stay the same.
    const double dragged = (ShiftDragTo.x() - ShiftDragFrom.x()) * image->size().width;
    // The tool may take the first of the drag's 40 steps as its start only.
    if (dy != 0 || std::abs(dx - dragged) > dragged / 20 + 1 || after.size.width != before.size.width)
        return fail(QStringLiteral("the Shift drag moved the selection by %1, %2, not %3, 0").arg(dx).arg(dy).arg(dragged));
    nextFrame();
    nextFrame();
    shot(QStringLiteral("03-shift-dragged"));
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the double click");
    // The centre of the moved bounds, made a fraction of the document for onView. The bounds from
    // before the drag would not do, since their centre may now lie outside the selection.
    const QPointF inside = onView(QPointF(CGRectGetMidX(after) / image->size().width,
                                          CGRectGetMidY(after) / image->size().height));
    // Qt delivers a double click as press, release, double-click, release. The click gives the
    // first pair and the two events after it the second. The release names the left button as its
    // cause but has no button held any more.
    click(inside);
    send(QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
    nextFrame();
    send(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    const auto deselected = [&] { return !(image->select() && image->select()->hasSelection()); };
    // Two steps in all since the count was taken: the move and the deselection. The first click of
    // the pair must therefore add no step of its own.
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 2 && deselected() && idle(); }))
        return fail("the double click did not deselect");
    if (undoTitle(*undo) != QStringLiteral("Deselect"))
        return fail(QStringLiteral("the double click's step is %1").arg(undoTitle(*undo).value_or(QStringLiteral("?"))));
    nextFrame();
    nextFrame();
    shot(QStringLiteral("04-deselected"));
    return quitWithTheKeys();
}

// Selects with the Polygon Lasso, one click a corner, and closes the outline by clicking its first
// corner again. A stroke is then painted with the selection in place.
bool EndToEndRun::polygon() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!saveComposite(BlankComposite)) return fail("no composite");
    if (!pickTool(QStringLiteral("Polygon Lasso"))) return false;
    const auto undo = controller()->activeMVDocument()->undoManager();
    const auto image = controller()->activeKivImage();
    const std::size_t steps = undo->undoCount();
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the polygon");
    for (const QPointF& corner : polygonCorners()) click(onView(corner));
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-polygon"));
    // Open corners must leave the undo stack alone. Without this check, a lasso that selected too
    // early could pass as one that was closed properly.
    if (undo->undoCount() != steps) return fail("the polygon selected before it was closed");
    // The same point as the first click, passed through onView again, so it hits that corner as
    // long as the view has not moved.
    click(onView(polygonCorners().front()));
    if (!runEventsUntil([&] {
            return undo->undoCount() == steps + 1 && image->select() && image->select()->hasSelection() && idle();
        }))
        return fail("closing the polygon on its first corner selected nothing");
    nextFrame();
    shot(QStringLiteral("02-closed"));
    if (!paintStroke(selectedStroke())) return false;
    shot(QStringLiteral("03-painted"));
    if (!saveComposite(SelectedComposite)) return fail("no composite");
    return quitWithTheKeys();
}

// Paints a closed box with the Pencil, fills it with the bucket, draws a gradient and then undoes
// the last two. A composite is saved after each stage, and the box itself stays in the document.
bool EndToEndRun::fills() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    const auto undo = controller()->activeMVDocument()->undoManager();
    const auto& box = fillBox();
    // Each side runs past its corners, so that the box is closed.
    for (std::size_t i = 0; i < box.size(); ++i) {
        // The modulo joins the last corner to the first, which closes the box.
        const QPointF from = box[i], to = box[(i + 1) % box.size()];
        // Each end is drawn out by a tenth of the side. A side from x = 0.3 to x = 0.7 is painted
        // from 0.26 to 0.74, so that neighbouring sides cross and leave no gap at the corner for
        // the fill to run through.
        if (!paintStroke({QStringLiteral("Pencil"), QString(), 12, from - (to - from) * 0.1, to + (to - from) * 0.1}))
            return false;
    }
    shot(QStringLiteral("01-box"));
    if (!saveComposite(BoxedComposite)) return fail("no composite");
    // Counted after the sides are painted: the undo loop at the end goes back to this number and
    // not to an empty document.
    const std::size_t steps = undo->undoCount();
    if (!pickTool(QStringLiteral("Bucket Fill"))) return false;
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the fill");
    // A single tap in the middle of the document, with no drag.
    click(onView(QPointF(0.5, 0.5)));
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail("the bucket tap filled nothing");
    nextFrame();
    shot(QStringLiteral("02-filled"));
    if (!saveComposite(FilledComposite)) return fail("no composite");
    if (!pickTool(gradientLine().tool)) return false;
    if (!runEventsUntil([&] { return idle(); }) || !draw(gradientLine())) return fail("busy before the gradient");
    // Two steps above the box: the fill is the first and the gradient the second.
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 2 && idle(); }))
        return fail("the gradient was not committed");
    nextFrame();
    shot(QStringLiteral("03-gradient"));
    if (!saveComposite(GradientComposite)) return fail("no composite");
    // The first Ctrl+Z takes back the gradient, the second the fill. Each count is waited for
    // before the next key is pressed, so a press that did nothing is noticed at once.
    for (const std::size_t left : {steps + 1, steps}) {
        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
        if (!runEventsUntil([&] { return undo->undoCount() == left && idle(); }))
            return fail("Edit > Undo did not undo the fill");
    }
    nextFrame();
    shot(QStringLiteral("04-undone"));
    if (!saveComposite(UndoneComposite)) return fail("no composite");
    return quitWithTheKeys();
}

// Paints an upright black bar through the middle, then drags the Smudge tool from its centre to
// the right, out onto the paper. Undoing stops at the count from startWithBar, so the bar is still
// there in the last composite.
bool EndToEndRun::smudge() {
    const auto steps =
        startWithBar({QStringLiteral("Pencil"), QStringLiteral("#000000"), 60, {0.5, 0.1}, {0.5, 0.9}});
    // This tests whether there is a count at all. A count of zero would still be a value and would
    // not end the run.
    if (!steps) return false;
    if (!paintStroke({QStringLiteral("Smudge"), QString(), 40, {0.5, 0.5}, {0.75, 0.5}})) return false;
    nextFrame();
    shot(QStringLiteral("01-smudged"));
    if (!saveComposite(SmudgedComposite)) return fail("no composite");
    return undoWithTheKeysTo(*steps, QStringLiteral("smudge"), QStringLiteral("02-undone"),
                             SmudgeUndoneComposite) &&
           quitWithTheKeys();
}

// The common start of the smudge, wet paint and retouch runs: a new document with one painted
// stroke, saved as the composite to compare against. It returns the undo count with that stroke
// included, which undoWithTheKeysTo takes as its lower limit. An empty optional means the run has
// failed.
std::optional<std::size_t> EndToEndRun::startWithBar(const Stroke& bar) {
    if (!activate()) return std::nullopt;
    if (!waitForShownDocument(QString())) return fail("no new document at start"), std::nullopt;
    if (!paintStroke(bar)) return std::nullopt;
    if (!saveComposite(BarComposite)) return fail("no composite"), std::nullopt;
    return controller()->activeMVDocument()->undoManager()->undoCount();
}

// Presses Ctrl+Z until the undo count is down to steps, then takes the shot and saves the
// composite. From 3 to 1 it presses twice, waiting for 2 and then for 1. If the count is already
// at steps or below, no key is pressed and the document is saved as it stands.
bool EndToEndRun::undoWithTheKeysTo(std::size_t steps, const QString& what, const QString& step, const QString& composite) {
    const auto undo = controller()->activeMVDocument()->undoManager();
    while (undo->undoCount() > steps) {
        // Fixed before the key is pressed, so the wait has a definite goal. A press that undoes
        // nothing, or more than one step, ends the run instead of looping on.
        const std::size_t left = undo->undoCount() - 1;
        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
        if (!runEventsUntil([&] { return undo->undoCount() == left && idle(); }))
            return fail("Edit > Undo did not undo the " + what);
    }
    nextFrame();
    shot(step);
    return saveComposite(composite) || fail("no composite");
}

// Paints a wet stroke in the dock's Red over a bar, notes the colour in a file and undoes the
// stroke again.
bool EndToEndRun::wetPaint() {
    const auto bar = startWithBar(wetBar());
    if (!bar) return false;
    const std::size_t steps = *bar;
    const auto undo = controller()->activeMVDocument()->undoManager();
    // The tool comes before the swatch, because clickSwatch gives its colour to the tool that is
    // active and waits until that one has it.
    if (!pickTool(wetStroke().tool)) return false;
    // The swatch is chosen by its preset's name, but what comes back and is written to the file is
    // its colour as "#rrggbb".
    const QString red =
        clickSwatch([](const KivColorPresetItem& colour) { return colour.name() == QStringLiteral("Red"); });
    if (red.isEmpty()) return false;
    QFile file(folder_.filePath(ColoursPath));
    if (!file.open(QIODevice::WriteOnly) || file.write((red + '\n').toUtf8()) < 0)
        return fail("could not write the colour");
    // The tool is active and keeps the swatch's colour: the stroke only sets the size.
    if (!paintStroke(wetStroke())) return false;
    // The count in steps dates from before the tool was picked. One step more therefore means that
    // neither picking the tool nor clicking the swatch went on the undo stack.
    if (undo->undoCount() != steps + 1)
        return fail("the tool, the swatch and the wet stroke left other than one undo step");
    nextFrame();
    shot(QStringLiteral("01-wet-painted"));
    if (!saveComposite(WetPaintedComposite)) return fail("no composite");
    return undoWithTheKeysTo(steps, QStringLiteral("wet stroke"), QStringLiteral("02-undone"),
                             WetUndoneComposite) &&
           quitWithTheKeys();
}

// Paints the retouch strokes one after another on the same band, with a shot and a composite after
// each. The strokes are not undone in between, so each composite also holds the work of the tools
// before it.
bool EndToEndRun::retouch() {
    const auto band = startWithBar(retouchBand());
    if (!band) return false;
    const std::size_t steps = *band;
    const auto undo = controller()->activeMVDocument()->undoManager();
    for (const Stroke& stroke : retouchStrokes()) {
        if (!paintStroke(stroke)) return false;
        nextFrame();
        shot(QStringLiteral("retouched-%1").arg(stroke.tool));
        if (!saveComposite(retouchedComposite(stroke))) return fail("no composite");
    }
    // Checked once for all strokes together, before the undoing, which would otherwise take back
    // any surplus steps without a word.
    if (undo->undoCount() != steps + retouchStrokes().size())
        return fail("a retouch stroke took other than one undo step");
    return undoWithTheKeysTo(steps, QStringLiteral("retouch strokes"), QStringLiteral("undone"),
                             RetouchUndoneComposite) &&
           quitWithTheKeys();
}

// Starts the free transform with Ctrl+T, drags the frame's top right corner and applies the result
// with Return. The matrix that the tool sent is written to a file beside the composites from
// before and after.
bool EndToEndRun::transform() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!paintStroke(transformedStroke())) return false;
    if (!saveComposite(UntransformedComposite)) return fail("no composite");
    const auto undo = controller()->activeMVDocument()->undoManager();
    const std::size_t steps = undo->undoCount();
    // Ctrl+T, the shortcut of Edit > Transform...
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the transform");
    QTest::keyClick(&window_, Qt::Key_T, Qt::ControlModifier);
    std::shared_ptr<KivFreeTransformTool> tool;
    // The assignment inside the wait keeps the tool that the last poll found. Any other active
    // tool makes the cast null, and the wait goes on.
    if (!runEventsUntil([&] { return (tool = std::dynamic_pointer_cast<KivFreeTransformTool>(mainView_.activeTool())) != nullptr; }))
        return fail("Ctrl+T started no free transform");
    if (!tool || !tool->topRightHelper()) return fail("the free transform shows no frame");
    // Set before the drag, with a wait for idle after it, so that the corner is dragged in this
    // mode from the first event.
    tool->properties()->setInteger(6, QStringLiteral("mode"));
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the drag");
    nextFrame();
    shot(QStringLiteral("01-frame"));
    // The handle's position is already in view coordinates, so it goes to dragOnView without
    // onView, which takes fractions of the document.
    const CGPoint corner = tool->topRightHelper()->locationInViewSpace();
    const QPointF from(corner.x, corner.y);
    dragOnView(from, from + QPointF(TransformDragX, TransformDragY));
    if (!runEventsUntil([&] { return idle(); })) return fail("busy after the drag");
    nextFrame();
    shot(QStringLiteral("02-dragged"));
    // Read before Return is pressed, while the transform is still in progress. An identity matrix
    // means that the drag missed the handle or had no effect.
    const KivPerspectiveTransform m = tool->sentTransform();
    if (m == KivPerspectiveTransformIdentity) return fail("the dragged corner sent no transform");
    QFile matrix(folder_.filePath(TransformMatrix));
    if (!matrix.open(QIODevice::WriteOnly)) return fail("cannot write the matrix");
    // Seventeen significant digits are enough to read a double back unchanged. The nine values are
    // on one line, row by row. The temporary stream flushes when it is destroyed at the end of
    // this statement, which is before the file is closed.
    QTextStream(&matrix) << QString::asprintf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", m.m00, m.m01,
                                              m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22);
    matrix.close();
    // The canvas is given the focus, and the run waits until it has it, before Return is sent to
    // apply the transform.
    window_.canvasView()->setFocus();
    if (!runEventsUntil([&] { return QApplication::focusWidget() == window_.canvasView(); }))
        return fail("the canvas took no focus");
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail("Return applied no transform");
    nextFrame();
    shot(QStringLiteral("03-applied"));
    if (!saveComposite(TransformedComposite)) return fail("no composite");
    return quitWithTheKeys();
}

// Selects a box around part of a stroke, drags with the Move tool by a set distance in document
// pixels and undoes that with Ctrl+Z.
bool EndToEndRun::move() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!paintStroke(transformedStroke())) return false;
    if (!saveComposite(UnmovedComposite)) return fail("no composite");
    if (!pickTool(selectionBox().tool)) return false;
    const auto undo = controller()->activeMVDocument()->undoManager();
    const auto image = controller()->activeKivImage();
    if (!runEventsUntil([&] { return idle(); }) || !draw(selectionBox())) return fail("busy before the box");
    if (!runEventsUntil([&] { return image->select() && image->select()->hasSelection() && idle(); }))
        return fail("the dragged box selected nothing");
    if (!pickTool(QStringLiteral("Move"))) return false;
    // Counted after the selection is made and the Move tool is picked, so that the drag has to add
    // exactly one step and the undo leaves the selection's step alone.
    const std::size_t steps = undo->undoCount();
    if (!runEventsUntil([&] { return idle(); })) return fail("busy before the move");
    const auto canvas = mainView_.shownCanvas()->canvas();
    const CGSize size = image->size();
    // Both ends are worked out in document space and only then converted, so the distance in the
    // document is MoveDeltaX by MoveDeltaY at whatever zoom the canvas has. Rounding puts the
    // start on a whole pixel: a width of 1001 gives 501, not 500.5.
    const CGPoint from = canvas->convertPointFromDocumentSpace(CGPointMake(std::round(size.width / 2),
                                                                           std::round(size.height / 2)));
    const CGPoint to = canvas->convertPointFromDocumentSpace(
        CGPointMake(std::round(size.width / 2) + MoveDeltaX, std::round(size.height / 2) + MoveDeltaY));
    dragOnView(QPointF(from.x, from.y), QPointF(to.x, to.y));
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail("the drag moved nothing");
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-moved"));
    if (!saveComposite(MovedComposite)) return fail("no composite");
    QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
    if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); }))
        return fail("Ctrl+Z did not undo the move");
    nextFrame();
    shot(QStringLiteral("02-undone"));
    if (!saveComposite(MoveUndoneComposite)) return fail("no composite");
    return quitWithTheKeys();
}

// Drags a crop box, checks how it looks on the screen, writes its rectangle to a file and crops
// with Return. The document must then have exactly the size of that rectangle.
bool EndToEndRun::crop() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!paintStroke(cropStroke())) return false;
    if (!saveComposite(UncroppedComposite)) return fail("no composite");
    if (!pickTool(cropBox().tool)) return false;
    const auto tool = std::dynamic_pointer_cast<KivCropTool>(mainView_.activeTool());
    if (!tool) return fail("the Crop tool is not a crop tool");
    const auto undo = controller()->activeMVDocument()->undoManager();
    const auto image = controller()->activeKivImage();
    const std::size_t steps = undo->undoCount();
    if (!runEventsUntil([&] { return idle(); }) || !draw(cropBox())) return fail("busy before the box");
    // A rectangle exists as soon as the drag is under way, so the run also waits until the tool is
    // no longer creating it.
    if (!runEventsUntil([&] { return tool->cropRectExists() && !tool->creatingCropRect(); }))
        return fail("the dragged box left no crop rectangle");
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-cropping"));
    // The same rounded rectangle serves for the check on the screen, the file and the expected
    // size, so the three cannot differ by a fraction of a pixel.
    const CGRect rect = KivCropTool::roundedRect(tool->cropRect());
    if (!surroundAndThirdsShown(rect)) return false;
    QFile file(folder_.filePath(CropRectPath));
    if (!file.open(QIODevice::WriteOnly)) return fail("cannot write the crop rectangle");
    QTextStream(&file) << rect.origin.x << " " << rect.origin.y << " " << rect.size.width << " "
                       << rect.size.height;
    // The crop rectangle is on disk before the crop is applied, and stays there if a later step
    // fails.
    file.close();
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    // The undo step and the new size are both waited for: either one alone could be seen while the
    // other was still to come.
    if (!runEventsUntil([&] {
            return undo->undoCount() == steps + 1 && CGSizeEqualToSize(image->size(), rect.size) && idle();
        }))
        return fail("Return did not crop the document");
    if (tool->cropRectExists()) return fail("the crop rectangle stays after the crop");
    nextFrame();
    nextFrame();
    shot(QStringLiteral("02-cropped"));
    if (!saveComposite(CroppedComposite)) return fail("no composite");
    return quitWithTheKeys();
}

// Reads single pixels from a grab of the screen to check that the area outside the crop box is
// dimmed, the inside is not, and a line runs down the box's left third. The box is in document
// pixels and must still be shown uncropped.
bool EndToEndRun::surroundAndThirdsShown(CGRect box) {
    CanvasView* view = window_.canvasView();
    QScreen* screen = window_.screen();
    if (!view || !screen) return fail("no canvas view on a screen");
    const QImage shown = screen->grabWindow(0).toImage();
    // The grab has physical pixels while Qt's positions are logical ones. At a ratio of 2, the
    // global point (300, 200) is read at (600, 400).
    const qreal ratio = shown.devicePixelRatio();
    // The grey value at a fraction of the document, moved sideways by dx logical pixels. The shift
    // is added after onView, so it is the same at any zoom.
    const auto gray = [&](const QPointF& fraction, double dx = 0) {
        const QPoint at = view->mapToGlobal((onView(fraction) + QPointF(dx, 0)).toPoint());
        return qGray(shown.pixel(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio)));
    };
    // One point near the right edge above the box, and one within the box. The first must be a
    // middle grey from 100 to 160 and the second at least 240, so a surround that is missing,
    // opaque or laid over the whole picture fails.
    const int outside = gray({0.9, 0.15}), inside = gray({0.7, 0.35});
    if (outside < 100 || outside > 160 || inside < 240)
        return fail(QStringLiteral("the surround is %1 and the inside %2 on the screen").arg(outside).arg(inside));
    // Low in the box's left third, where the paper is white.
    const CGSize size = controller()->activeKivImage()->size();
    // The line's place as a fraction of the document. A box at x = 200 with a width of 300 in a
    // document 1000 wide gives (200 + 100) / 1000 = 0.3. The point lies nine tenths of the way
    // down the box.
    const QPointF third((CGRectGetMinX(box) + box.size.width / 3) / size.width,
                        (CGRectGetMinY(box) + box.size.height * 0.9) / size.height);
    int darkest = 255;
    // A thin line can land a little beside the computed place through rounding, so the darkest of
    // seven neighbouring positions counts.
    for (int dx = -3; dx <= 3; ++dx) darkest = std::min(darkest, gray(third, dx));
    // The points 15 to either side must be almost white. Otherwise a wide dark area, such as a
    // painted stroke, would pass for the line.
    if (darkest > 235 || gray(third, -15) < 245 || gray(third, 15) < 245)
        return fail(QStringLiteral("no line along the third: %1 at it, %2 and %3 beside it")
                        .arg(darkest)
                        .arg(gray(third, -15))
                        .arg(gray(third, 15)));
    return true;
}

// Looks along the selection box's top edge in the canvas's framebuffer and counts the columns that
// have a dark pixel. The box must have been dragged from left to right, or the loop has no columns
// to look at.
bool EndToEndRun::antsShown() const {
    const QImage shown = window_.canvasView()->grabFramebuffer();
    const QPointF from = onView(selectionBox().from), to = onView(selectionBox().to);
    // The framebuffer is in physical pixels, so positions from onView are multiplied by this ratio
    // before a pixel is read.
    const qreal ratio = window_.canvasView()->devicePixelRatioF();
    int dark = 0;
    // Four pixels are left out at each end to keep clear of the corners, where the box's sides
    // would add dark pixels. In each column five rows are tried, as the outline may lie up to two
    // pixels off the computed edge.
    for (int x = static_cast<int>(from.x() * ratio) + 4; x < static_cast<int>(to.x() * ratio) - 4; ++x)
        for (int dy = -2; dy <= 2; ++dy)
            if (qGray(shown.pixel(x, static_cast<int>(from.y() * ratio) + dy)) < 100) {
                // A column counts once, however many of its five pixels are dark.
                ++dark;
                break;
            }
    // The outline is dashed, so only part of it is dark at any moment. An edge 200 wide at a ratio
    // of 2 has 400 columns, and more than 100 of them must be dark.
    return dark > (to.x() - from.x()) * ratio / 4;
}

}  // namespace endtoend
