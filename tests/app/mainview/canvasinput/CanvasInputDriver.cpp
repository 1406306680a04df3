// A driven run of the whole program for the canvas's input: the real start-up,
// window and document, operated through the X server with the mouse and the
// keyboard as a user would, waiting for what the program shows rather than for
// a time.
#include "CanvasInputScript.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"
#include "tests/app/mainview/OptionsBarDrag.h"
#include "tests/app/mainview/ToolColumnPick.h"
#include "XTestInput.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVCanvasSettings.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVApplication.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MainWindow.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivBrushKeys.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivSymmetryKeys.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivCloneTool.h"
#include "engine/tools/KivCrossHelper.h"
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivTool.h"
#include "platform/MediaClock.h"
#include "platform/QtSharedGLContext.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace canvasinputdrive {
namespace {

class Run {
public:
    Run(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

    // The program runs on the manual media clock while the script drives it:
    // time passes only by the script's frames and waiting turns, so a timer of
    // the program (the clone and heal tools' long press that picks the source,
    // the held input after a slow move, an alert's transition) fires when the
    // script lets that much time pass and never because the machine was slow
    // to deliver an event. The steady clock is back for the program's close.
    bool all() {
        MediaClock::setManual(MediaClock::now());
        const bool succeeded = steps();
        MediaClock::reset();
        MediaClock::advance(0.0);
        return succeeded;
    }

private:
    bool steps() {
        if (!input_.isValid()) return fail("the X server offers no XTEST input");
        // A press held still past this delay picks the colour under it (white
        // from the page) with the paint tools. Under load the program may read a
        // click's release only after that, so the run turns the long press off in
        // its own settings rather than race the clock.
        UserDefaults::standardUserDefaults()->setDouble(0.0, MVCanvasSettings::EyedropperDelayKey);
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!waitForFittedDocument()) return fail("no document shown at start");
        fitted_ = canvas()->canvasZoom();
        return shot(QStringLiteral("start")) && pan() && zoom() && rotate() && keys() && zigzag() && heal() &&
               polygon() && symmetry() && cloneSource() && cloneAndHeal();
    }

    // --- The navigation tools ---------------------------------------------------------------------

    bool pan() {
        if (!choose(QStringLiteral("Pan"))) return false;
        const CGAffineTransform before = canvas()->canvasTransform();
        // The tool takes over at the first move: the pan is the drag from there.
        const QPointF from(300, 250);
        if (!drag(from, from + QPointF(120, 60), 12)) return false;
        const CGAffineTransform after = canvas()->canvasTransform();
        const double dx = after.tx - before.tx;
        const double dy = after.ty - before.ty;
        if (std::abs(dx - 110) > 1.0 || std::abs(dy - 55) > 1.0 || after.a != before.a)
            return fail(QStringLiteral("the pan tool moved the canvas by %1, %2").arg(dx).arg(dy));
        return shot(QStringLiteral("pan"));
    }

    bool zoom() {
        if (!choose(QStringLiteral("Zoom"))) return false;
        // A click zooms in a step about the point clicked.
        const float before = canvas()->canvasZoom();
        if (!drag(QPointF(350, 300), QPointF(350, 300), 0)) return false;
        const float clicked = canvas()->canvasZoom();
        if (clicked < before * 1.8f || clicked > before * 2.2f)
            return fail(QStringLiteral("a click with the zoom tool zoomed from %1 to %2").arg(before).arg(clicked));
        // Dragging to the left zooms out, and all the way back to fit.
        if (!drag(QPointF(500, 300), QPointF(380, 300), 12)) return false;
        if (!(canvas()->canvasZoom() < clicked * 0.5f))
            return fail(QStringLiteral("dragging the zoom tool left zoomed from %1 to %2")
                            .arg(clicked)
                            .arg(canvas()->canvasZoom()));
        return shot(QStringLiteral("zoom"));
    }

    bool rotate() {
        if (!choose(QStringLiteral("Rotate Canvas"))) return false;
        // One point to the right turns by 1/180 radian: 90 points after the first move make half a radian.
        if (!drag(QPointF(300, 200), QPointF(400, 200), 10)) return false;
        const double degrees = canvas()->canvasAngle() * 180.0 / std::numbers::pi;
        if (std::abs(degrees - 0.5 * 180.0 / std::numbers::pi) > 1.0)
            return fail(QStringLiteral("the rotate tool turned the canvas by %1 degrees").arg(degrees));
        return shot(QStringLiteral("rotate"));
    }

    // Ctrl+1 shows the image at 100 %, Ctrl+Shift+R upright, Ctrl+0 fitted.
    bool keys() {
        if (!press({"Control_L", "1"}) || !runEventsUntil([&] { return std::abs(canvas()->canvasZoom() - 1.0f) < 1e-4f; }))
            return fail(QStringLiteral("Ctrl+1 left the zoom at %1").arg(canvas()->canvasZoom()));
        if (std::abs(canvas()->canvasAngle()) < 0.1f) return fail("Ctrl+1 turned the canvas upright");
        if (!press({"Control_L", "Shift_L", "r"}) || !runEventsUntil([&] { return std::abs(canvas()->canvasAngle()) < 1e-6f; }))
            return fail("Ctrl+Shift+R did not turn the canvas upright");
        if (!press({"Control_L", "0"}) || !runEventsUntil([&] { return std::abs(canvas()->canvasZoom() - fitted_) < 1e-4f; }))
            return fail(QStringLiteral("Ctrl+0 left the zoom at %1, not %2").arg(canvas()->canvasZoom()).arg(fitted_));
        if (!waitForFittedDocument()) return fail("Ctrl+0 did not fit the image into the view");
        return shot(QStringLiteral("keys"));
    }

    // --- A quick stroke ------------------------------------------------------------------------------

    // The whole zig-zag is sent before the program reads any of it: every
    // move then waits in the window system's queue at once.
    bool zigzag() {
        if (!choose(QStringLiteral("Pencil"))) return false;
        if (!dragBrushSize(mainView_, 6) || mainView_.brushSize() != 6)
            return fail(QStringLiteral("the size slider set %1, not 6").arg(mainView_.brushSize()));
        if (!runEventsUntil([&] { return idle(); })) return fail("busy before the zig-zag");
        const auto undo = document()->undoManager();
        const std::size_t steps = undo->undoCount();

        const std::vector<QPointF> corners = canvasinputdrive::zigzag();
        std::vector<QPointF> path;
        const int segments = static_cast<int>(corners.size()) - 1;
        for (int i = 0; i < ZigzagMoves; ++i) {
            const double along = static_cast<double>(i + 1) / ZigzagMoves * segments;
            const int segment = std::min(static_cast<int>(along), segments - 1);
            const double t = along - segment;
            path.push_back(onView(corners[segment] + (corners[segment + 1] - corners[segment]) * t));
        }
        if (!pointerTo(onView(corners.front()))) return fail("the pointer did not reach the zig-zag");
        input_.leftButton(true);
        for (const QPointF& point : path) input_.moveTo(global(point));
        input_.leftButton(false);
        input_.flush();
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the zig-zag was not committed");

        const auto image = controller()->activeKivImage();
        if (!image->exportOSImage().convertToFormat(QImage::Format_RGBA8888).save(folder_.filePath(ZigzagComposite)))
            return fail("no composite of the zig-zag");
        QFile vertices(folder_.filePath(ZigzagVertices));
        if (!vertices.open(QIODevice::WriteOnly)) return fail("cannot write the vertices");
        QTextStream out(&vertices);
        for (const QPointF& corner : corners)
            out << corner.x() * image->size().width << " " << corner.y() * image->size().height << "\n";
        QFile tolerance(folder_.filePath(ZigzagTolerance));
        if (!tolerance.open(QIODevice::WriteOnly)) return fail("cannot write the tolerance");
        QTextStream(&tolerance) << 3.0 + 8.0 / canvas()->canvasZoom() << "\n";
        return shot(QStringLiteral("zigzag"));
    }

    // --- The heal tool without a source -------------------------------------------------------------------

    bool heal() {
        if (!choose(QStringLiteral("Heal"))) return false;
        const auto undo = document()->undoManager();
        const std::size_t steps = undo->undoCount();
        // Painting before a source is chosen tells a mouse user to Alt+click.
        if (!drag(onView(QPointF(0.2, 0.85)), onView(QPointF(0.4, 0.85)), 10)) return false;
        MVProgressAlert* alert = nullptr;
        if (!runEventsUntil([&] {
                const auto alerts = MVAppController::sharedInstance()->progressAlerts();
                alert = alerts.empty() ? nullptr : alerts.back();
                return alert && !alert->isBeingPresented();
            }))
            return fail("painting without a source showed no alert");
        if (alert->title() != QStringLiteral("Select Heal Source") || !alert->message().contains(QStringLiteral("Alt+click")))
            return fail(QStringLiteral("the alert reads %1: %2").arg(alert->title(), alert->message()));
        if (!shot(QStringLiteral("heal-alert"))) return false;
        // The user clicks its button.
        const QPoint button = alert->button()->mapToGlobal(alert->button()->rect().center());
        input_.moveTo(button);
        input_.flush();
        if (!runEventsUntil([&] { return QCursor::pos() == button; })) return fail("the pointer did not reach the alert's button");
        input_.leftButton(true);
        input_.leftButton(false);
        input_.flush();
        if (!runEventsUntil([&] { return MVAppController::sharedInstance()->progressAlerts().empty() && idle(); }))
            return fail("the alert stays");
        if (undo->undoCount() != steps) return fail("a heal stroke without a source changed the document");
        return true;
    }

    // --- A polygon with the paint tool ---------------------------------------------------------------

    // Three clicks place the polygon's corners; its dots and sides show over
    // the canvas, and a click on the first dot closes and paints it.
    bool polygon() {
        if (!choose(QStringLiteral("Paint"))) return false;
        const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(mainView_.activeTool()->brush());
        const auto properties = brush ? brush->brushProperties() : nullptr;
        if (!properties) return fail("the paint tool has no brush settings");
        properties->setInteger(KivFreehandTool::Polygon, KivBrushKey::drawingMode);
        const auto undo = document()->undoManager();
        const std::size_t steps = undo->undoCount();
        for (const QPointF corner : PolygonCorners)
            if (!drag(onView(corner), onView(corner), 0)) return false;

        // What the X server shows, not a fresh rendering of the widget.
        const QImage shown = window_.screen()->grabWindow(0).toImage();
        const QPointF first = onView(PolygonCorners[0]);
        const QPointF side = onView((PolygonCorners[0] + PolygonCorners[1]) / 2);
        // The white dot's light middle and dark rim over the white page, and the side's light core.
        const auto grey = [&](QPointF at) { return qGray(shown.pixel(global(at))); };
        if (std::abs(grey(first) - 230) > 4 || grey(first + QPointF(10, 0)) > 200)
            return fail(QStringLiteral("no dot over the first corner: grey %1 in the middle, %2 on the rim")
                            .arg(grey(first))
                            .arg(grey(first + QPointF(10, 0))));
        if (std::abs(grey(QPointF(side.x(), std::floor(side.y()))) - 230) > 30 &&
            std::abs(grey(QPointF(side.x(), std::ceil(side.y()))) - 230) > 30)
            return fail(QStringLiteral("no outline along the first side: grey %1").arg(grey(side)));
        if (!shown.save(folder_.filePath(QStringLiteral("polygon-dots.png")))) return fail("no screenshot");

        if (!drag(first + QPointF(6, -4), first + QPointF(6, -4), 0)) return false;
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("a click on the first dot did not finish the polygon");
        const auto image = controller()->activeKivImage();
        const QImage composite = image->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
        if (!composite.save(folder_.filePath(PolygonComposite))) return fail("no composite of the polygon");
        properties->setInteger(KivFreehandTool::Freehand, KivBrushKey::drawingMode);
        return shot(QStringLiteral("polygon"));
    }

    // --- The symmetry axis and the clone source ---------------------------------------------------

    // The axis shown level with its handles editable; dragging its first dot
    // moves the axis's first point with the pointer.
    bool symmetry() {
        if (!choose(QStringLiteral("Paint"))) return false;
        const auto tool = std::dynamic_pointer_cast<KivFreehandTool>(mainView_.activeTool());
        const auto properties = controller()->activeKivImage()->properties();
        if (!tool || !properties) return fail("no paint tool or document properties for the symmetry axis");
        properties->setBool(true, KivSymmetryKeys::kSymmEditable);
        tool->symmHorizontal();
        const auto dot = tool->symmP1DotHelper();
        if (!dot || !dot->movable()) return fail("no movable handle on the symmetry axis");
        const QPointF from(dot->locationInViewSpace().x, dot->locationInViewSpace().y);
        // The handle is drawn at the canvas's next frame.
        QImage shown;
        const bool handleShown = runEventsUntil([&] {
            shown = window_.screen()->grabWindow(0).toImage();
            return std::abs(qGray(shown.pixel(global(from))) - 230) <= 4 && idle();
        });
        if (!shown.save(folder_.filePath(QStringLiteral("symmetry.png")))) return fail("no screenshot");
        if (!handleShown)
            return fail(QStringLiteral("no handle shown on the axis: grey %1").arg(qGray(shown.pixel(global(from)))));
        const float x = properties->floatForKey(KivSymmetryKeys::kSymmP1X);
        if (!drag(from + QPointF(3, 2), from + QPointF(3 + 60, 2), 6)) return false;
        const double moved = (properties->floatForKey(KivSymmetryKeys::kSymmP1X) - x) * canvas()->canvasZoom();
        // As with the pan tool, the gesture starts at the first move (10 points in).
        if (std::abs(moved - 50) > 2)
            return fail(QStringLiteral("dragging the axis handle 50 points from its first move moved the axis by %1")
                            .arg(moved));
        return shot(QStringLiteral("symmetry-dragged"));
    }

    // Alt+click with the clone tool marks its source with a cross on screen.
    bool cloneSource() {
        if (!choose(QStringLiteral("Clone"))) return false;
        const auto tool = std::dynamic_pointer_cast<KivCloneTool>(mainView_.activeTool());
        if (!tool) return fail("the clone tool is not one");
        if (!altClick(*tool, onView(QPointF(0.5, 0.1)))) return false;
        const CGPoint mark = tool->crossHelper()->locationInViewSpace();
        // The pointer leaves, taking the tool's cursor with it; the mark is
        // drawn at the canvas's next frame. What the screen shows around it:
        if (!pointerTo(onView(QPointF(0.9, 0.1)))) return fail("the pointer did not leave the mark");
        const QPoint corner = global(QPointF(mark.x - 20, mark.y - 20));
        QImage around;
        const bool marked = runEventsUntil([&] {
            around = window_.screen()->grabWindow(0, corner.x(), corner.y(), 40, 40).toImage();
            // Light in the middle and along an arm, not between the arms.
            return std::abs(qGray(around.pixel(20, 20)) - 230) <= 4 && std::abs(qGray(around.pixel(30, 20)) - 230) <= 4 &&
                   std::abs(qGray(around.pixel(28, 28)) - 230) > 20;
        });
        if (!marked)
            return fail(QStringLiteral("no cross over the clone source: grey %1 in its middle, %2 on an arm, %3 between")
                            .arg(qGray(around.pixel(20, 20)))
                            .arg(qGray(around.pixel(30, 20)))
                            .arg(qGray(around.pixel(28, 28))));
        return window_.screen()->grabWindow(0).save(folder_.filePath(QStringLiteral("clone-source.png"))) ||
               fail("no screenshot");
    }

    // --- Clone and heal strokes -----------------------------------------------------------------------

    // A black bar is painted, the clone tool's source set on its left end and
    // three strokes dragged elsewhere (the last in the Multiply mode, which
    // over white lays the source as it is), longer than the bar past the source: each
    // must lay the bar and its end moved by the tool's displacement and leave
    // the rest of the image as it was. A heal stroke then takes a small dot out
    // of the white page. Undo takes each stroke back to the pixel and redo puts
    // it back.
    bool cloneAndHeal() {
        // The axis left on by the symmetry step would mirror the strokes.
        const auto documentProperties = controller()->activeKivImage()->properties();
        documentProperties->setBool(false, KivSymmetryKeys::kSymmEnabled);
        documentProperties->setBool(false, KivSymmetryKeys::kSymmVisible);
        if (!choose(QStringLiteral("Pencil"))) return false;
        if (!dragBrushSize(mainView_, 24)) return fail("the size slider did not reach 24");
        if (!drag(onView(QPointF(0.12, 0.16)), onView(QPointF(0.26, 0.16)), 8)) return false;
        if (!dragBrushSize(mainView_, 4)) return fail("the size slider did not reach 4");
        if (!drag(onView(Blemish), onView(Blemish), 0)) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("busy after the bar and the dot");
        // The clone strokes copy the bar: a bar or dot left unpainted would make them copy white onto white.
        {
            const QImage painted = composite();
            for (const QPointF fraction : {QPointF(0.19, 0.16), Blemish}) {
                const QPoint at = documentPoint(onView(fraction)).toPoint();
                if (!painted.rect().contains(at) || qGray(painted.pixel(at)) > 64)
                    return fail(QStringLiteral("the pencil left the page white at %1, %2 where the bar and the dot go")
                                    .arg(at.x())
                                    .arg(at.y()));
            }
        }

        if (!choose(QStringLiteral("Clone"))) return false;
        const auto clone = std::dynamic_pointer_cast<KivCloneTool>(mainView_.activeTool());
        if (!clone) return fail("the clone tool is not one");
        // Each stroke starts copying at the source point again.
        clone->properties()->setInteger(0, QStringLiteral("aligned"));
        if (!dragBrushSize(mainView_, 12)) return fail("the size slider did not reach 12");
        if (!pickSource(*clone, onView(QPointF(0.14, 0.16)))) return false;
        const QImage source = composite();
        if (!cloneStroke(*clone, source, QPointF(0.45, 0.12), QPointF(0.63, 0.12), QStringLiteral("clone-first")))
            return false;
        // The second stroke paints from the same source; nothing between the strokes may empty it.
        if (!cloneStroke(*clone, source, QPointF(0.45, 0.23), QPointF(0.63, 0.23), QStringLiteral("clone-second")))
            return false;
        // In the Multiply mode over the white page a stroke lays the source as it is, merged in that mode.
        clone->properties()->setInteger(KivBlendingMultiply, QStringLiteral("blending"));
        if (!cloneStroke(*clone, source, QPointF(0.45, 0.05), QPointF(0.63, 0.05), QStringLiteral("clone-multiply")))
            return false;
        clone->properties()->setInteger(KivBlendingNormal, QStringLiteral("blending"));

        if (!choose(QStringLiteral("Heal"))) return false;
        const auto heal = std::dynamic_pointer_cast<KivCloneTool>(mainView_.activeTool());
        if (!heal) return fail("the heal tool is not a clone tool");
        if (!dragBrushSize(mainView_, 16)) return fail("the size slider did not reach 16");
        if (!pickSource(*heal, onView(Blemish + QPointF(0.0, 0.07)))) return false;
        const QImage before = composite();
        const QPointF from = Blemish - QPointF(0.03, 0.0);
        const QPointF to = Blemish + QPointF(0.03, 0.0);
        if (!strokeAndUndo(from, to, before, QStringLiteral("heal"))) return false;
        const QImage after = composite();
        if (const QString changed = changedFarFrom(before, after, documentPoint(onView(from)), documentPoint(onView(to)),
                                                   FarFromHeal);
            !changed.isEmpty())
            return fail(QStringLiteral("the heal stroke %1").arg(changed));
        // How far the dot's pixels lie from the white page around them, before and after.
        const QPointF dot = documentPoint(onView(Blemish));
        double darkBefore = 0, darkAfter = 0;
        int pixels = 0;
        for (int y = int(dot.y()) - 6; y <= int(dot.y()) + 6; ++y)
            for (int x = int(dot.x()) - 6; x <= int(dot.x()) + 6; ++x) {
                if (!before.rect().contains(x, y) || qGray(before.pixel(x, y)) > 200) continue;
                darkBefore += 255 - qGray(before.pixel(x, y));
                darkAfter += 255 - qGray(after.pixel(x, y));
                ++pixels;
            }
        if (pixels == 0) return fail("no dot under the heal stroke");
        qInfo("heal: the dot's %d pixels %.1f below white on average, %.1f before", pixels, darkAfter / pixels,
              darkBefore / pixels);
        if (!(darkAfter < 0.5 * darkBefore))
            return fail(QStringLiteral("the heal stroke left the dot's %1 pixels %2 below white on average, %3 before")
                            .arg(pixels)
                            .arg(darkAfter / pixels)
                            .arg(darkBefore / pixels));
        return true;
    }

    // Drags a clone stroke from `from` to `to` (fractions of the document) and
    // checks it laid the source moved by the tool's displacement along its
    // middle, within a tolerance, and changed nothing far from it.
    bool cloneStroke(const KivCloneTool& tool, const QImage& source, QPointF from, QPointF to, const QString& step) {
        const QImage before = composite();
        if (!strokeAndUndo(from, to, before, step)) return false;
        const QImage after = composite();
        const QPointF start = documentPoint(onView(from));
        const QPointF end = documentPoint(onView(to));
        if (const QString changed = changedFarFrom(before, after, start, end, FarFromClone); !changed.isEmpty())
            return fail(QStringLiteral("the %1 stroke %2").arg(step, changed));
        const CGPoint moved = tool.sourceOrigin();
        const QPointF along = end - start;
        const double length = std::hypot(along.x(), along.y());
        int checked = 0, dark = 0, worst = 0;
        QPoint worstAt;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                // The middle of the stroke, away from its ends.
                const QPointF at = QPointF(x + 0.5, y + 0.5) - start;
                const double t = (at.x() * along.x() + at.y() * along.y()) / length;
                const double off = std::abs(at.x() * along.y() - at.y() * along.x()) / length;
                if (t < CloneEnds || t > length - CloneEnds || off > CloneMiddle) continue;
                const int sx = x - static_cast<int>(std::lround(moved.x));
                const int sy = y - static_cast<int>(std::lround(moved.y));
                if (!source.rect().contains(sx, sy)) return fail(QStringLiteral("the %1 stroke copied from outside").arg(step));
                const QRgb want = source.pixel(sx, sy);
                const QRgb got = after.pixel(x, y);
                const int difference = std::max({std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                                                 std::abs(qBlue(want) - qBlue(got))});
                if (difference > worst) {
                    worst = difference;
                    worstAt = QPoint(x, y);
                }
                dark += qGray(want) < 128;
                ++checked;
            }
        qInfo("%s: %d pixels along the middle, %d of them dark in the source, largest difference %d", qPrintable(step),
              checked, dark, worst);
        if (dark < checked / 4) return fail(QStringLiteral("the %1 stroke copied too little of the bar").arg(step));
        if (worst > CloneTolerance)
            return fail(QStringLiteral("the %1 stroke differs from its source by %2 at %3, %4 (displacement %5, %6)")
                            .arg(step)
                            .arg(worst)
                            .arg(worstAt.x())
                            .arg(worstAt.y())
                            .arg(moved.x)
                            .arg(moved.y));
        return true;
    }

    // Drags a stroke of the active tool, keeps its screenshot and composite,
    // and checks that undo takes the composite back to `before` and redo to
    // what the stroke left, both to the pixel.
    bool strokeAndUndo(QPointF from, QPointF to, const QImage& before, const QString& step) {
        const auto undo = document()->undoManager();
        const std::size_t steps = undo->undoCount();
        if (!drag(onView(from), onView(to), 10)) return false;
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail(QStringLiteral("the %1 stroke was not committed").arg(step));
        const QImage after = composite();
        if (!after.save(folder_.filePath(step + QStringLiteral("-composite.png"))) || !shot(step)) return false;
        if (after == before) return fail(QStringLiteral("the %1 stroke changed nothing").arg(step));
        undo->undo();
        if (!runEventsUntil([&] { return idle(); }) || composite() != before)
            return fail(QStringLiteral("undo did not take the %1 stroke back exactly").arg(step));
        undo->redo();
        if (!runEventsUntil([&] { return idle(); }) || composite() != after)
            return fail(QStringLiteral("redo did not put the %1 stroke back exactly").arg(step));
        return true;
    }

    // Empty when no pixel farther than `distance` from the segment changed, else what did.
    static QString changedFarFrom(const QImage& before, const QImage& after, QPointF start, QPointF end, double distance) {
        const QPointF along = end - start;
        const double length2 = along.x() * along.x() + along.y() * along.y();
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                if (before.pixel(x, y) == after.pixel(x, y)) continue;
                const QPointF at = QPointF(x + 0.5, y + 0.5) - start;
                const double t = std::clamp((at.x() * along.x() + at.y() * along.y()) / length2, 0.0, 1.0);
                const QPointF nearest = start + along * t;
                if (std::hypot(x + 0.5 - nearest.x(), y + 0.5 - nearest.y()) > distance)
                    return QStringLiteral("changed the pixel at %1, %2, far from it").arg(x).arg(y);
            }
        return {};
    }

    static QImage composite() {
        return controller()->activeKivImage()->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    QPointF documentPoint(const QPointF& onView) const {
        const QPoint pixel = onView.toPoint();
        const CGPoint at = canvas()->convertPointToDocumentSpace(CGPointMake(pixel.x(), pixel.y()));
        return QPointF(at.x, at.y);
    }

    // Alt+click sets the tool's source.
    bool altClick(KivCloneTool& tool, const QPointF& at) {
        // A source set before moves.
        const auto before = tool.crossHelper();
        const CGPoint was = before ? before->locationInViewSpace() : CGPointMake(-1e9, -1e9);
        if (!pointerTo(at) || !input_.key("Alt_L", true)) return fail("no Alt+click");
        input_.leftButton(true);
        input_.leftButton(false);
        input_.key("Alt_L", false);
        input_.flush();
        return runEventsUntil([&] {
                   if (!tool.crossHelper() || !idle()) return false;
                   const CGPoint mark = tool.crossHelper()->locationInViewSpace();
                   return mark.x != was.x || mark.y != was.y;
               }) ||
               fail("Alt+click set no source");
    }

    // The source set under the point of the view: a mouse's click takes no
    // eyedropper offset (that is for a finger, which would hide the point).
    bool pickSource(KivCloneTool& tool, const QPointF& at) {
        if (!altClick(tool, at)) return false;
        const CGPoint placed = tool.crossHelper()->locationInViewSpace();
        if (std::hypot(placed.x - at.x(), placed.y - at.y()) > 2.0)
            return fail(QStringLiteral("the source lies at %1, %2 in the view, not %3, %4")
                            .arg(placed.x)
                            .arg(placed.y)
                            .arg(at.x())
                            .arg(at.y()));
        return true;
    }

    // --- Means ---------------------------------------------------------------------------------------

    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }
    static std::shared_ptr<MVDocument> document() { return controller()->activeMVDocument(); }
    std::shared_ptr<KivCanvas> canvas() const { return mainView_.shownCanvas()->canvas(); }

    // Nothing runs, no button is held and the canvas shows what the document holds.
    bool idle() const {
        return programIsIdle(mainView_) && !KivProcessingManager::sharedInstance().isCanvasMoving() &&
               QGuiApplication::mouseButtons() == Qt::NoButton;
    }

    // A hand moves the mouse about once a frame; the program runs between,
    // and a frame of the media clock passes.
    static void nextFrame() {
        QEventLoop loop;
        QTimer::singleShot(16, &loop, &QEventLoop::quit);
        loop.exec();
        MediaClock::advance(1.0 / 60.0);
    }

    bool waitForFittedDocument() {
        return runEventsUntil([&] {
            const auto image = controller()->activeKivImage();
            const MVDocumentCanvas* shown = mainView_.shownCanvas();
            if (!image || !shown || shown->image() != image || !idle()) return false;
            const QRect view = window_.canvasView()->rect();
            for (const CGPoint corner : {CGPointMake(0, 0), CGPointMake(image->size().width, image->size().height)}) {
                const CGPoint at = shown->canvas()->convertPointFromDocumentSpace(corner);
                if (!view.contains(QPoint(static_cast<int>(at.x), static_cast<int>(at.y)))) return false;
            }
            return true;
        });
    }

    bool choose(const QString& name) {
        const QString failure = pickFromToolColumn(mainView_, name);
        if (!failure.isEmpty()) return fail(failure);
        if (!runEventsUntil([&] { return mainView_.activeTool() && mainView_.activeTool()->name() == name && idle(); }))
            return fail(QStringLiteral("the %1 tool did not become active").arg(name));
        return true;
    }

    QPointF onView(const QPointF& fraction) const {
        const auto image = controller()->activeKivImage();
        const CGPoint point = canvas()->convertPointFromDocumentSpace(
            CGPointMake(fraction.x() * image->size().width, fraction.y() * image->size().height));
        return QPointF(point.x, point.y);
    }

    QPoint global(const QPointF& onView) const { return window_.canvasView()->mapToGlobal(onView.toPoint()); }

    // The pointer rests over a point of the view.
    bool pointerTo(const QPointF& point) {
        input_.moveTo(global(point));
        input_.flush();
        return runEventsUntil([&] { return QCursor::pos() == global(point); }) && runEventsUntil([&] { return idle(); });
    }

    // Presses the button over `from`, moves to `to` in `moves` steps a frame
    // apart, releases it there, and waits until the program is done with it.
    bool drag(const QPointF& from, const QPointF& to, int moves) {
        if (!pointerTo(from)) return fail("the pointer did not reach the drag's start");
        input_.leftButton(true);
        input_.flush();
        nextFrame();
        for (int step = 1; step <= moves; ++step) {
            input_.moveTo(global(from + (to - from) * (static_cast<double>(step) / moves)));
            input_.flush();
            nextFrame();
        }
        input_.leftButton(false);
        input_.flush();
        return runEventsUntil([&] { return idle() || !MVAppController::sharedInstance()->progressAlerts().empty(); }) ||
               fail("the program stayed busy after a drag");
    }

    // Presses the keys in order and releases them in reverse.
    bool press(std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            if (!input_.key(key, true)) return false;
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) input_.key(*key, false);
        input_.flush();
        return true;
    }

    bool shot(const QString& step) {
        return window_.grab().save(folder_.filePath(step + QStringLiteral(".png"))) || fail("no screenshot");
    }

    bool fail(const QString& what) {
        QFile log(folder_.filePath(Log));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) QTextStream(&log) << what << "\n";
        qWarning("%s", qPrintable(what));
        (void)window_.grab().save(folder_.filePath(QStringLiteral("failed.png")));
        return false;
    }

    // The dot the heal stroke takes out, as a fraction of the document.
    static constexpr QPointF Blemish{0.8, 0.14};
    // In document pixels: how far from a clone stroke's line its middle is
    // checked (inside the brush, whose edge is soft) and how far from its ends
    // (a mouse move and a radius: the tool's curve starts and ends there), how far
    // from the strokes' lines a pixel must stay unchanged (the brushes'
    // radii with the smoothing of the tool's curves), and how far a pixel
    // along the middle may lie from the source's (the brush's coverage
    // short of full there, and the source sampled between pixels).
    static constexpr double CloneMiddle = 2.0;
    static constexpr double CloneEnds = 20.0;
    static constexpr double FarFromClone = 16.0;
    static constexpr double FarFromHeal = 20.0;
    static constexpr int CloneTolerance = 24;

    MainWindow& window_;
    MVMainViewController& mainView_;
    QDir folder_;
    XTestInput input_;
    float fitted_ = 0.0f;
};

}  // namespace

int drive(int argc, char** argv) {
    const QDir folder(qEnvironmentVariable(FolderVariable));
    // The user quits by closing the window.
    return driveProgram(argc, argv, [&folder](MainWindow& window, MVMainViewController& mainView) {
        return Run(window, mainView, folder).all();
    });
}

}  // namespace canvasinputdrive
