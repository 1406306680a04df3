// The full-screen strip's brush button in the real window: full-screen mode
// from F11, the strip's button opens the brush library on the paint tool's
// brush, the airbrush is picked from another group and the library closed by
// the same button; then a stroke by the mouse and one by a finger, each sent
// through the window as the window system delivers them (so whatever lies
// over the canvas takes them), both paint with the airbrush's soft edge and
// are undone on the strip. Then a hard brush, the library closed by a finger
// on the canvas, and the same two strokes with the hard edge.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/mainview/BrushLibrarySteps.h"

#include "app/mainview/MVFullscreenOverlay.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivToolType.h"
#include "platform/UndoManager.h"

#include <QPointingDevice>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

class FullscreenBrushRun : public BrushLibrarySteps {
public:
    using BrushLibrarySteps::BrushLibrarySteps;

    bool run() {
        if (!startWithDocument()) return false;
        const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
        tools->setActiveTool(tools->toolByType(static_cast<qint64>(KivToolType::Paint)));
        mainView_.setToolColor(QColor(Qt::black));
        QTest::keyClick(&window_, Qt::Key_F11);
        MVFullscreenOverlay* overlay = nullptr;
        if (!runEventsUntil([&] {
                overlay = mainView_.fullscreenOverlay();
                return mainView_.fullscreenMode() && overlay && overlay->isVisible() && idle();
            }))
            return fail("F11 did not enter full-screen mode");
        MVToolbarBrushButton* button = overlay->brushButton();
        if (!button || !button->isVisible() || !button->isEnabled()) return fail("the strip shows no brush button");
        if (!runEventsUntil([&] { return button->slotItem() == mainView_.activeTool()->brush() && !button->icon().isNull(); }))
            return fail("the strip's brush button does not show the tool's brush");
        shot(QStringLiteral("01-strip"));

        // Picked, then closed by the same button; picked again, then closed by a
        // finger on the canvas, which only closes it.
        struct Round {
            const char* group;
            const char* brush;
            bool soft;
            bool closeByFinger;
        };
        int shown = 2;
        for (const Round& round : {Round{"Sketching", "Airbrush", true, false}, Round{"Basic", "Hard 20", false, true}}) {
            const QString brush = QString::fromLatin1(round.brush);
            if (!clickThroughWindow(button) || !runEventsUntil([&] { return library() != nullptr; }))
                return fail("the strip's brush button opened no library");
            if (std::static_pointer_cast<KivPresetItem>(library()->brush()) != mainView_.activeTool()->brush())
                return fail("the library is not on the tool's brush");
            if (!chooseGroup(QString::fromLatin1(round.group)) || !chooseBrush(brush)) return false;
            shot(QStringLiteral("0%1-picked-%2").arg(shown++).arg(QString(brush).replace(' ', '-')));
            const auto undo = image()->undoManager();
            const std::size_t steps = undo->undoCount();
            if (round.closeByFinger) {
                fingerAcross(0.9, 0.9, 0.5);
            } else if (!clickThroughWindow(button)) {
                return false;
            }
            if (!runEventsUntil([&] { return !library() && idle(); })) return fail("the library stayed open");
            if (undo->undoCount() != steps) return fail("the touch that closed the library painted");
            if (button->slotItem() != mainView_.activeTool()->brush())
                return fail("the strip's button shows another brush than the tool's");
            for (const bool byFinger : {false, true}) {
                if (!strokeWith(brush, round.soft, byFinger, undo)) return false;
                if (!clickThroughWindow(overlay->undoButton()) ||
                    !runEventsUntil([&] { return undo->undoCount() == steps && idle(); }))
                    return fail("the strip's Undo did not take the stroke back");
            }
        }
        QTest::keyClick(&window_, Qt::Key_F11);
        if (!runEventsUntil([&] { return !mainView_.fullscreenMode() && idle(); })) return fail("F11 did not leave full screen");
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

private:
    // A stroke across the middle by the mouse or a finger, which must leave
    // one undo step and the brush's edge: the hard round brushes leave well
    // under half an edge pixel per core pixel, the airbrush more.
    bool strokeWith(const QString& brush, bool soft, bool byFinger, const std::shared_ptr<UndoManager>& undo) {
        const std::size_t steps = undo->undoCount();
        const QString by = byFinger ? QStringLiteral("finger") : QStringLiteral("mouse");
        if (byFinger) fingerAcross(0.15, 0.85, 0.5);
        else mouseAcross(0.15, 0.85, 0.5);
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the " + by + " did not paint after the library closed");
        shot(QStringLiteral("stroke-%1-%2").arg(QString(brush).replace(' ', '-'), by));
        const StrokeShape shape = shapeOfStroke(0.5);
        const bool hasItsEdge = soft ? shape.edgeToCore >= 0.6 : shape.edgeToCore <= 0.5;
        if (shape.continuity < 0.9 || !hasItsEdge)
            return fail(QStringLiteral("the %1's stroke is not the %2's: continuity %3, edge to core %4")
                            .arg(by, brush).arg(shape.continuity).arg(shape.edgeToCore));
        return true;
    }

    QPoint inWindow(double x, double y) const {
        return window_.canvasView()->mapTo(&window_, onView(x, y).toPoint());
    }

    bool clickThroughWindow(QWidget* target) {
        const QPoint at = target->mapTo(&window_, target->rect().center());
        QWidget* hit = window_.childAt(at);
        if (hit != target && !target->isAncestorOf(hit))
            return fail(QStringLiteral("the brush button lies under %1")
                            .arg(hit ? QString::fromLatin1(hit->metaObject()->className()) : QStringLiteral("nothing")));
        QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, at);
        return true;
    }

    // From `from` to `to` across the document at height `row` (fractions of its
    // size); a finger that does not move taps.
    void mouseAcross(double from, double to, double row) {
        QWindow* handle = window_.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, inWindow(from, row));
        for (int step = 1; step <= 30; ++step) {
            QTest::mouseMove(handle, inWindow(from + (to - from) * step / 30.0, row));
            nextTurn();
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inWindow(to, row));
    }

    void fingerAcross(double from, double to, double row) {
        static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        QTest::touchEvent(&window_, screen).press(0, inWindow(from, row), &window_);
        for (int step = 1; step <= 30 && from != to; ++step) {
            QTest::touchEvent(&window_, screen).move(0, inWindow(from + (to - from) * step / 30.0, row), &window_);
            nextTurn();
        }
        QTest::touchEvent(&window_, screen).release(0, inWindow(to, row), &window_);
    }

    static void nextTurn() {
        int turns = 0;
        runEventsUntil([&] { return ++turns > 1; });
    }
};

}  // namespace

bool driveFullscreenBrush(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return FullscreenBrushRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, TheStripsBrushButtonPicksABrushThatTheMouseAndAFingerThenPaintWith) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::FullscreenBrushPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("FullscreenBrushInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
