#include "CanvasInputTestSupport.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasInputHandler.h"
#include "app/canvas/MVCanvasSettings.h"
#include "app/canvas/MVCanvasTouchController.h"

#include "engine/graph/KivProcessingManager.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivPanTool.h"
#include "engine/tools/KivRotateTool.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivZoomTool.h"

#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTouchEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace {

using canvasinput::RecordingTool;
using canvasinput::TestDelegate;

const QPointingDevice* touchScreen() {
    static QPointingDevice device(QStringLiteral("test touch screen"), 8, QInputDevice::DeviceType::TouchScreen,
                                  QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    return &device;
}

// One touch-screen event of the fingers named, sent to the view when the
// sequence goes; fingers down and not named stay where they are.
class TouchSequence {
public:
    TouchSequence(QWidget* view, std::map<int, QPointF>& down) : view_(view), down_(down) {}
    TouchSequence(const TouchSequence&) = delete;
    ~TouchSequence() { commit(); }
    TouchSequence& press(int id, QPoint at) { return add(id, QEventPoint::State::Pressed, at); }
    TouchSequence& move(int id, QPoint to) { return add(id, QEventPoint::State::Updated, to); }
    TouchSequence& release(int id, QPoint at) { return add(id, QEventPoint::State::Released, at); }
    TouchSequence& stationary(int id) { return add(id, QEventPoint::State::Stationary, down_[id]); }

private:
    TouchSequence& add(int id, QEventPoint::State state, QPointF at) {
        points_[id] = {state, at};
        return *this;
    }
    void commit() {
        const bool first = down_.empty();
        for (const auto& [id, at] : down_) {
            if (!points_.count(id)) points_[id] = {QEventPoint::State::Stationary, at};
        }
        QList<QEventPoint> points;
        for (const auto& [id, point] : points_) {
            points.append(QEventPoint(id, point.first, point.second, view_->mapToGlobal(point.second)));
            if (point.first == QEventPoint::State::Released) {
                down_.erase(id);
            } else {
                down_[id] = point.second;
            }
        }
        const QEvent::Type type = first ? QEvent::TouchBegin : down_.empty() ? QEvent::TouchEnd : QEvent::TouchUpdate;
        QTouchEvent event(type, touchScreen(), Qt::NoModifier, points);
        QApplication::sendEvent(view_, &event);
    }

    QWidget* view_;
    std::map<int, QPointF>& down_;
    std::map<int, std::pair<QEventPoint::State, QPointF>> points_;
};

const QPointingDevice* pen() {
    static QPointingDevice device(QStringLiteral("test pen"), 7, QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Pen,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                      QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                                  1, 3);
    return &device;
}

CGPoint rotated(CGPoint centre, double radius, double degrees, int side) {
    const double a = degrees * std::numbers::pi / 180.0;
    return CGPoint{centre.x + side * radius * std::cos(a), centre.y + side * radius * std::sin(a)};
}

QPoint qpoint(CGPoint p) { return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))); }

// The active document as the navigation tools reach it: its canvas.
class CanvasDocument : public KivToolDocument {
public:
    explicit CanvasDocument(std::shared_ptr<KivCanvas> canvas) : canvas_(std::move(canvas)) {}
    std::shared_ptr<KivCanvas> canvas() const override { return canvas_; }

private:
    std::shared_ptr<KivCanvas> canvas_;
};

// The real canvas view under the X server, its input taken by the handler,
// with a 1000 × 800 document fitted into 640 × 480 points.
class CanvasInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        UserDefaults::setStandardUserDefaultsPath(settings.filePath(QStringLiteral("settings.json")));
        MainTimer::reset();
        MediaClock::setManual(100.0);
        MainScreen::setScaleOverride(1.0);
        MainScreen::setPointsPerInchOverride(72.0);
        KivEvent::resetClassState();
        KivProcessingManager::resetSharedInstance();
        delegate = std::make_shared<TestDelegate>();
        tool = RecordingTool::make({});
        delegate->tool = tool;
        controller = std::make_shared<MVCanvasTouchController>();
        controller->setDelegate(delegate);
        view = std::make_unique<CanvasView>();
        view->resize(640, 480);
        view->show();
        // The view hands its input to the handler, as in the program.
        handler = std::make_shared<MVCanvasInputHandler>(controller);
        handler->setView(view.get());
        view->setTouchDelegate(handler);
        controller->scaleToFit();
    }

    void TearDown() override {
        // The canvas holds the controller, which holds the delegate, which holds the canvas.
        delegate->canvas->setCanvasTouchController(nullptr);
        KivToolDocument::reset();
        KivModifierKeys::reset();
        handler.reset();
        view.reset();
        MainTimer::reset();
        MediaClock::reset();
        MainScreen::setScaleOverride(std::nullopt);
        MainScreen::setPointsPerInchOverride(std::nullopt);
        KivEvent::resetClassState();
        KivProcessingManager::resetSharedInstance();
        UserDefaults::resetStandardUserDefaults();
    }

    TouchSequence touch() { return TouchSequence(view.get(), fingers); }
    // The canvas hands its view commands to the controller, and the tools find it as the active document's.
    void connectCanvas() {
        delegate->canvas->setCanvasTouchController(controller);
        const auto document = std::make_shared<CanvasDocument>(delegate->canvas);
        KivToolDocument::setSource([document] { return document; });
    }
    // A mouse or pen pressed at `from` and moved to `to` in `steps` equal steps a frame apart, then lifted.
    void drag(bool pen, QPoint from, QPoint to, int steps) {
        if (pen) {
            tablet(QEvent::TabletPress, from, 0.2);
        } else {
            QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        }
        for (int step = 1; step <= steps; ++step) {
            MediaClock::advance(1.0 / 60.0);
            const QPoint at = from + (to - from) * step / steps;
            if (pen) {
                tablet(QEvent::TabletMove, at, 0.2);
            } else {
                QTest::mouseMove(view.get(), at);
            }
        }
        if (pen) {
            tablet(QEvent::TabletRelease, to, 0.0);
        } else {
            QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
        }
    }
    CGAffineTransform transform() const { return delegate->canvas->canvasTransform(); }
    CGPoint documentPoint(CGPoint screen) const {
        return CGPointApplyAffineTransform(screen, CGAffineTransformInvert(transform()));
    }
    void tablet(QEvent::Type type, QPointF position, double pressure, Qt::MouseButton button = Qt::LeftButton) {
        QTabletEvent event(type, pen(), position, view->mapToGlobal(position), pressure, 10.0f, -20.0f, 0.0f, 0.0, 0.0f,
                           Qt::NoModifier, button, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(view.get(), &event);
    }
    void wheel(QPointF position, QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(position, view->mapToGlobal(position), QPoint(), angleDelta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    }

    QTemporaryDir settings;
    std::map<int, QPointF> fingers;
    std::shared_ptr<TestDelegate> delegate;
    std::shared_ptr<RecordingTool> tool;
    std::shared_ptr<MVCanvasTouchController> controller;
    std::unique_ptr<CanvasView> view;
    std::shared_ptr<MVCanvasInputHandler> handler;
};

TEST_F(CanvasInput, PenStrokeReachesTheToolAsAStylusWithPressure) {
    // The default pressure curve reaches full pressure at a quarter of the pen's force.
    tablet(QEvent::TabletPress, QPointF(100, 100), 0.05);
    tablet(QEvent::TabletMove, QPointF(120, 100), 0.1);
    tablet(QEvent::TabletMove, QPointF(140, 110), 0.2);
    tablet(QEvent::TabletRelease, QPointF(140, 110), 0.0);

    ASSERT_EQ(tool->log, QStringList({"begin", "move", "end"}));
    EXPECT_TRUE(tool->events[0]->stylus());
    EXPECT_NEAR(tool->events[0]->pressure(), 0.4, 1e-6);
    EXPECT_NEAR(tool->events[1]->pressure(), 0.8, 1e-6);
    EXPECT_EQ(tool->events[1]->screenLocation(), (CGPoint{140, 110}));
    // The pen leans: it is not upright.
    EXPECT_LT(tool->events[1]->azimuth(), 1.5);
}

TEST_F(CanvasInput, PenSamplesPassTheToolsTimingFilterInOrder) {
    tablet(QEvent::TabletPress, QPointF(100, 100), 0.2);
    MediaClock::advance(0.001);
    tablet(QEvent::TabletMove, QPointF(120, 100), 0.2);
    // Too soon after the touch-down to be settled: kept for the next batch.
    MediaClock::advance(0.001);
    tablet(QEvent::TabletMove, QPointF(130, 100), 0.2);
    EXPECT_EQ(tool->log, QStringList({"begin"}));
    EXPECT_TRUE(KivProcessingManager::sharedInstance().hasToolGestureStarted());

    MediaClock::advance(0.1);
    tablet(QEvent::TabletMove, QPointF(150, 100), 0.2);
    ASSERT_EQ(tool->log, QStringList({"begin", "move", "move"}));
    EXPECT_EQ(tool->events[1]->screenLocation(), (CGPoint{130, 100}));
    EXPECT_EQ(tool->events[2]->screenLocation(), (CGPoint{150, 100}));
    tablet(QEvent::TabletRelease, QPointF(150, 100), 0.0);
    EXPECT_EQ(tool->log.last(), QStringLiteral("end"));
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasToolGestureStarted());
}

TEST_F(CanvasInput, MouseDragIsAPointerStroke) {
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(view.get(), QPoint(230, 210));
    QTest::mouseMove(view.get(), QPoint(260, 220));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(260, 220));

    ASSERT_EQ(tool->log, QStringList({"begin", "move", "end"}));
    EXPECT_FALSE(tool->events[1]->stylus());
    EXPECT_EQ(tool->events[1]->screenLocation(), (CGPoint{260, 220}));
}

// The mouse moving with no button is the tool's hover; while a button is down it is the stroke's.
TEST_F(CanvasInput, MouseMovingWithoutAButtonHoversTheTool) {
    EXPECT_TRUE(view->hasMouseTracking());
    QMouseEvent hover(QEvent::MouseMove, QPointF(300, 250), view->mapToGlobal(QPointF(300, 250)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &hover);
    ASSERT_EQ(tool->log, QStringList({"hover"}));
    EXPECT_EQ(tool->events[0]->screenLocation(), (CGPoint{300, 250}));

    drag(false, QPoint(200, 200), QPoint(260, 220), 2);
    EXPECT_EQ(tool->log.count(QStringLiteral("hover")), 1) << tool->log.join(u' ').toStdString();
    EXPECT_EQ(tool->log.value(1), QStringLiteral("begin"));
    EXPECT_EQ(tool->log.last(), QStringLiteral("end"));
}

// A mouse or pen hovering with no button shows the system cursor the tool
// names: its special one (over a guideline) before its own; a tool naming
// none leaves the cursor alone.
TEST_F(CanvasInput, AHoveringMouseOrPenShowsTheSystemCursorTheToolNames) {
    const auto hover = [&](bool stylus, QPointF at) {
        if (stylus) {
            QTabletEvent event(QEvent::TabletMove, pen(), at, view->mapToGlobal(at), 0.0, 0.0f, 0.0f,
                               0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
            QApplication::sendEvent(view.get(), &event);
        } else {
            QMouseEvent event(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view.get(), &event);
        }
    };
    // A top-level view without a cursor of its own shows the arrow.
    const auto shown = [&] { return view->cursor().shape(); };
    struct Step {
        const char* special;
        Qt::CursorShape expected;
    };
    for (const bool pen : {false, true}) {
        SCOPED_TRACE(pen ? "pen" : "mouse");
        view->unsetCursor();
        tool = RecordingTool::make({.cursor = "ToolMoveCursor"});
        delegate->tool = tool;
        for (const Step& step : {Step{"", Qt::SizeAllCursor}, Step{"resizeUpDownCursor", Qt::SizeVerCursor},
                                 Step{"resizeLeftRightCursor", Qt::SizeHorCursor}, Step{"ToolPaintCursor", Qt::SizeAllCursor},
                                 Step{"", Qt::SizeAllCursor}}) {
            tool->setSpecialCursorName(QLatin1String(step.special));
            hover(pen, QPointF(300, 250));
            EXPECT_EQ(shown(), step.expected) << step.special;
        }
        EXPECT_EQ(tool->log, QStringList(5, QStringLiteral("hover")));

        // Another tool naming none takes the four-way arrow away.
        tool = RecordingTool::make({});
        delegate->tool = tool;
        hover(pen, QPointF(310, 250));
        EXPECT_EQ(tool->log, QStringList({"hover"}));
        EXPECT_EQ(shown(), Qt::ArrowCursor);
    }
}

// A right click goes to the tool (the move tool lists the layers to pick from
// there); the left button stays the stroke's.
TEST_F(CanvasInput, ARightClickIsTheToolsSecondaryClick) {
    QTest::mouseClick(view.get(), Qt::RightButton, Qt::NoModifier, QPoint(320, 200));
    ASSERT_EQ(tool->log, QStringList({"right"}));
    EXPECT_EQ(tool->events[0]->screenLocation(), (CGPoint{320, 200}));
}

// A double click is the tool's double-tap action; a tool without one takes it as a press.
TEST_F(CanvasInput, DoubleClickIsTheToolsDoubleTapOrElseAPress) {
    struct Case {
        bool doubleTap;
        QStringList log;
    };
    for (const Case& c : {Case{true, {"doubletap"}}, Case{false, {"doubletap", "begin", "end"}}}) {
        tool = RecordingTool::make({.receivesBegin = true, .doubleTap = c.doubleTap});
        delegate->tool = tool;
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(300, 250), view->mapToGlobal(QPointF(300, 250)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &twice);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
        EXPECT_EQ(tool->log, c.log) << c.doubleTap;
    }
}

TEST_F(CanvasInput, SecondFingerSoonAfterTheToolsBeginRevokesTheStroke) {
    struct Case {
        double wait;
        QStringList log;
    };
    for (const Case& c : {Case{0.1, {"begin", "revoke"}}, Case{0.3, {"begin"}}}) {
        tool->log.clear();
        touch().press(0, QPoint(200, 200));
        touch().move(0, QPoint(230, 200));
        MediaClock::advance(c.wait);
        touch().stationary(0).press(1, QPoint(400, 300));
        EXPECT_EQ(tool->log, c.log) << "second finger after " << c.wait << " s";
        touch().release(0, QPoint(230, 200)).release(1, QPoint(400, 300));
    }
}

TEST_F(CanvasInput, TwoFingerTapUndoesAndThreeFingerTapRedoes) {
    touch().press(0, QPoint(200, 200)).press(1, QPoint(300, 200));
    touch().release(0, QPoint(200, 200)).release(1, QPoint(300, 200));
    EXPECT_EQ(delegate->undos, 1);
    EXPECT_EQ(delegate->redos, 0);

    touch()
        .press(0, QPoint(200, 200))
        .press(1, QPoint(300, 200))
        .press(2, QPoint(400, 200));
    touch()
        .release(0, QPoint(200, 200))
        .release(1, QPoint(300, 200))
        .release(2, QPoint(400, 200));
    EXPECT_EQ(delegate->undos, 1);
    EXPECT_EQ(delegate->redos, 1);
    EXPECT_TRUE(tool->log.isEmpty());
}

TEST_F(CanvasInput, TwoFingersThatMovedPanInsteadOfUndoing) {
    const CGAffineTransform before = transform();
    touch().press(0, QPoint(200, 200)).press(1, QPoint(400, 200));
    touch().move(0, QPoint(230, 230)).move(1, QPoint(430, 230));
    touch().move(0, QPoint(260, 260)).move(1, QPoint(460, 260));
    touch().release(0, QPoint(260, 260)).release(1, QPoint(460, 260));
    EXPECT_EQ(delegate->undos, 0);
    // The first move starts the gesture and pans already; each step pans by its own travel.
    EXPECT_NEAR(transform().tx - before.tx, 60.0, 1e-9);
    EXPECT_NEAR(transform().ty - before.ty, 60.0, 1e-9);
    EXPECT_EQ(transform().a, before.a);
}

TEST_F(CanvasInput, PinchCountsOnlyWithBothDistancesAbove80Points) {
    struct Case {
        int from;
        int to;
        double scaleFactor;
    };
    for (const Case& c : {Case{60, 79, 1.0}, Case{70, 140, 1.0}, Case{100, 150, 1.5}}) {
        controller->scaleToFit();
        const CGAffineTransform before = transform();
        const int x = 320 - c.from / 2;
        touch().press(0, QPoint(x, 240)).press(1, QPoint(x + c.from, 240));
        // Both fingers travel more than 20 points: the gesture has moved.
        touch().move(0, QPoint(x - 25, 240)).move(1, QPoint(x + c.from - 25, 240));
        const CGAffineTransform started = transform();
        touch().move(0, QPoint(x - 25, 240)).move(1, QPoint(x - 25 + c.to, 240));
        touch()
            .release(0, QPoint(x - 25, 240))
            .release(1, QPoint(x - 25 + c.to, 240));
        EXPECT_NEAR(transform().a / before.a, c.scaleFactor, 1e-5) << c.from << " to " << c.to;
        if (c.scaleFactor == 1.0) {
            EXPECT_EQ(transform(), started) << c.from << " to " << c.to;
        }
    }
}

TEST_F(CanvasInput, RotationThresholdRotatesByTheCrossingStepOnly) {
    UserDefaults::standardUserDefaults()->setBool(true, MVCanvasSettings::CanvasRotationThresholdKey);
    const CGPoint centre{320, 240};
    const double radius = 200.0;
    touch()
        .press(0, qpoint(rotated(centre, radius, 0, -1)))
        .press(1, qpoint(rotated(centre, radius, 0, 1)));
    // Steps of 8 degrees: 8 and 16 stay below 20 degrees, 24 crosses it.
    const double steps[] = {8, 16, 24};
    double angles[3];
    for (int i = 0; i < 3; ++i) {
        touch()
            .move(0, qpoint(rotated(centre, radius, steps[i], -1)))
            .move(1, qpoint(rotated(centre, radius, steps[i], 1)));
        angles[i] = controller->canvasAngle() * 180.0 / std::numbers::pi;
    }
    touch()
        .release(0, qpoint(rotated(centre, radius, 24, -1)))
        .release(1, qpoint(rotated(centre, radius, 24, 1)));
    EXPECT_NEAR(angles[0], 0.0, 1e-6);
    EXPECT_NEAR(angles[1], 0.0, 1e-6);
    // Whole points make the steps a little off 8 degrees.
    EXPECT_NEAR(angles[2], 8.0, 0.3);
    EXPECT_NEAR(delegate->canvas->canvasAngle() * 180.0 / std::numbers::pi, angles[2], 1e-4);
}

TEST_F(CanvasInput, CtrlWheelZoomsAboutThePointer) {
    const CGPoint pointer{410, 170};
    const CGPoint under = documentPoint(pointer);
    const double scale = transform().a;
    wheel(QPointF(410, 170), QPoint(0, 240), Qt::ControlModifier);
    EXPECT_NEAR(transform().a / scale, std::sqrt(2.0), 1e-5);
    const CGPoint after = documentPoint(pointer);
    EXPECT_NEAR(after.x, under.x, 1e-6);
    EXPECT_NEAR(after.y, under.y, 1e-6);
    EXPECT_TRUE(tool->log.isEmpty());
}

TEST_F(CanvasInput, WheelSpaceDragAndMiddleDragPan) {
    CGAffineTransform before = transform();
    wheel(QPointF(300, 200), QPoint(0, -120), Qt::NoModifier);
    EXPECT_NEAR(transform().ty - before.ty, -MVCanvasInputHandler::WheelNotchDistance, 1e-9);
    EXPECT_NEAR(transform().tx, before.tx, 1e-9);

    before = transform();
    QTest::keyPress(view.get(), Qt::Key_Space);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(view.get(), QPoint(250, 220));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 220));
    QTest::keyRelease(view.get(), Qt::Key_Space);
    EXPECT_NEAR(transform().tx - before.tx, 50.0, 1e-9);
    EXPECT_NEAR(transform().ty - before.ty, 20.0, 1e-9);

    before = transform();
    QTest::mousePress(view.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(view.get(), QPoint(180, 230));
    QTest::mouseRelease(view.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(180, 230));
    EXPECT_NEAR(transform().tx - before.tx, -20.0, 1e-9);
    EXPECT_NEAR(transform().ty - before.ty, 30.0, 1e-9);
    EXPECT_TRUE(tool->log.isEmpty());
}

TEST_F(CanvasInput, CtrlZUndoesAndCtrlShiftZRedoes) {
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Z);
    EXPECT_EQ(delegate->undos, 1);
    EXPECT_EQ(delegate->redos, 1);
}

TEST_F(CanvasInput, HeldMouseOrPenBecomesTheEyedropper) {
    auto painter = RecordingTool::make({.brush = true, .color = true});
    auto dropper = RecordingTool::make({});
    delegate->tool = painter;
    delegate->dropper = dropper;

    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    MediaClock::advance(0.5);
    QTest::mouseMove(view.get(), QPoint(210, 200));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(210, 200));
    EXPECT_EQ(dropper->log, QStringList({"begin", "move", "end"}));
    EXPECT_TRUE(painter->log.isEmpty());

    dropper->log.clear();
    // A pen may tremble a little while held.
    tablet(QEvent::TabletPress, QPointF(300, 300), 0.2);
    tablet(QEvent::TabletMove, QPointF(301, 301), 0.2);
    MediaClock::advance(0.5);
    tablet(QEvent::TabletRelease, QPointF(301, 301), 0.0);
    EXPECT_EQ(dropper->log, QStringList({"begin", "end"}));
    EXPECT_TRUE(dropper->events.back()->stylus());
    // The trembling began a stroke, which the eyedropper takes back.
    EXPECT_EQ(painter->log, QStringList({"begin", "revoke"}));

    // A drag before the delay is an ordinary stroke.
    dropper->log.clear();
    painter->log.clear();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(view.get(), QPoint(220, 200));
    MediaClock::advance(0.5);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(220, 200));
    EXPECT_TRUE(dropper->log.isEmpty());
    EXPECT_EQ(painter->log, QStringList({"begin", "end"}));
}

// The pan, zoom and rotate tools, each named.
struct NavigationCase {
    const char* name;
    std::shared_ptr<KivTool> tool;
};
std::vector<NavigationCase> navigationCases() {
    return {{"pan", KivPresetItem::make<KivPanTool>()},
            {"zoom", KivPresetItem::make<KivZoomTool>()},
            {"rotate", KivPresetItem::make<KivRotateTool>()}};
}

// The pan, zoom and rotate tools follow a mouse or a pen dragged over the
// canvas. The tool takes over at the first move, so the view moves by the
// drag from there: five steps of 10 points to the right.
TEST_F(CanvasInput, NavigationToolsFollowTheMouseAndThePen) {
    connectCanvas();
    for (const NavigationCase& c : navigationCases()) {
        for (const bool pen : {false, true}) {
            controller->scaleToFit();
            delegate->tool = c.tool;
            const CGAffineTransform before = transform();
            const float scale = controller->canvasScale();
            drag(pen, QPoint(200, 240), QPoint(260, 240), 6);
            const std::string what = std::string(c.name) + (pen ? " with the pen" : " with the mouse");
            EXPECT_FALSE(KivProcessingManager::sharedInstance().hasToolGestureStarted()) << what;
            if (c.tool->type() == static_cast<qint64>(KivToolType::Pan)) {
                EXPECT_NEAR(transform().tx - before.tx, 50.0, 1e-9) << what;
                EXPECT_NEAR(transform().ty - before.ty, 0.0, 1e-9) << what;
            } else if (c.tool->type() == static_cast<qint64>(KivToolType::Zoom)) {
                // Each step of 10 points multiplies the scale by 1.2.
                EXPECT_NEAR(controller->canvasScale() / scale, std::pow(1.2, 5), 1e-4) << what;
            } else {
                // Each point turns by 1/180 radian.
                EXPECT_NEAR(controller->canvasAngle(), 50.0 / 180.0, 1e-5) << what;
                EXPECT_NEAR(delegate->canvas->canvasAngle(), 50.0 / 180.0, 1e-5) << what;
            }
        }
    }
}

// Right after a zoom the document is composited anew for the display, which on
// a slow machine lasts seconds, and the canvas counts as moving until that
// frame is shown. A drag of a navigation tool (the pan tool held with the
// space bar above all) moves the view meanwhile; a brush stroke still waits.
TEST_F(CanvasInput, NavigationToolsMoveTheViewWhileTheDocumentIsComposited) {
    connectCanvas();
    for (const NavigationCase& c : navigationCases()) {
        controller->scaleToFit();
        delegate->tool = c.tool;
        delegate->compositing = true;
        KivProcessingManager::sharedInstance().canvasMovingStarted();
        const CGAffineTransform before = transform();
        drag(false, QPoint(200, 240), QPoint(260, 240), 6);
        EXPECT_FALSE(CGAffineTransformEqualToTransform(transform(), before)) << c.name;
        EXPECT_FALSE(KivProcessingManager::sharedInstance().hasToolGestureStarted()) << c.name;
        delegate->compositing = false;
        KivProcessingManager::sharedInstance().canvasMovingEnded();
    }

    delegate->tool = tool;
    delegate->compositing = true;
    KivProcessingManager::sharedInstance().canvasMovingStarted();
    drag(false, QPoint(200, 240), QPoint(260, 240), 6);
    MainTimer::fireDueTimers();
    EXPECT_TRUE(tool->log.isEmpty()) << tool->log.join(QLatin1Char(' ')).toStdString();
}

// A click with the zoom tool doubles the scale about the point clicked; with
// Alt held it halves it. A drag that ends where it began does not zoom.
TEST_F(CanvasInput, ZoomToolClickZoomsInAboutThePointAndAltClickZoomsOut) {
    connectCanvas();
    delegate->tool = KivPresetItem::make<KivZoomTool>();
    controller->scaleToFit();
    const CGPoint point{400, 200};
    const CGPoint under = documentPoint(point);
    const float fitted = controller->canvasScale();

    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, qpoint(point));
    EXPECT_FLOAT_EQ(controller->canvasScale(), fitted * 2.0f);
    EXPECT_NEAR(documentPoint(point).x, under.x, 1e-3);
    EXPECT_NEAR(documentPoint(point).y, under.y, 1e-3);

    tablet(QEvent::TabletPress, QPointF(400, 200), 0.2);
    tablet(QEvent::TabletMove, QPointF(420, 200), 0.2);
    tablet(QEvent::TabletMove, QPointF(400, 200), 0.2);
    tablet(QEvent::TabletRelease, QPointF(400, 200), 0.0);
    EXPECT_FLOAT_EQ(controller->canvasScale(), fitted * 2.0f * (1.0f - 20.0f / 50.0f));

    // Alt as the click reports it: the keys are read from the input handled.
    controller->scaleToFit();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::AltModifier, qpoint(point));
    // Smaller than the view: centred when the click ends.
    EXPECT_FLOAT_EQ(controller->canvasScale(), fitted * 0.5f);
    const CGPoint centre = CGPointApplyAffineTransform(CGPoint{500, 400}, transform());
    EXPECT_NEAR(centre.x, 320.0, 1e-6);
    EXPECT_NEAR(centre.y, 240.0, 1e-6);
}

// Zoom In and Zoom Out (Ctrl++ and Ctrl+- reach them through the key commands)
// step the scale as a click of the zoom tool does, about the middle of the view.
TEST_F(CanvasInput, ZoomInAndOutStepTheScaleAboutTheMiddleOfTheView) {
    connectCanvas();
    controller->scaleToFit();
    const float fitted = controller->canvasScale();
    const CGPoint middle{view->width() / 2.0, view->height() / 2.0};
    const CGPoint under = documentPoint(middle);
    KivCanvas& canvas = *delegate->canvas;
    struct Step {
        void (KivCanvas::*command)();
        float scale;
    };
    int count = 0;
    for (const Step& step : {Step{&KivCanvas::zoomIn, 2.0f}, Step{&KivCanvas::zoomIn, 4.0f},
                             Step{&KivCanvas::zoomOut, 2.0f}, Step{&KivCanvas::zoomOut, 1.0f}}) {
        (canvas.*step.command)();
        ++count;
        EXPECT_FLOAT_EQ(controller->canvasScale(), fitted * step.scale) << "step " << count;
        EXPECT_NEAR(documentPoint(middle).x, under.x, 1e-3) << "step " << count;
        EXPECT_NEAR(documentPoint(middle).y, under.y, 1e-3) << "step " << count;
    }
}

// Anywhere in the window Ctrl+1 shows the image at 100 %, Ctrl+Shift+R turns it
// upright and Ctrl+0 fits it into the view again; not in the middle of a stroke.
TEST_F(CanvasInput, ViewKeysShowAt100PercentTurnUprightAndFit) {
    connectCanvas();
    QApplication::setActiveWindow(view.get());
    controller->scaleToFit();
    const CGAffineTransform fitted = transform();
    controller->rotateAroundScreenCenterTo(0.5f);

    QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_NEAR(delegate->canvas->canvasZoom(), 1.0, 1e-6);
    EXPECT_NEAR(delegate->canvas->canvasAngle(), 0.5, 1e-6);
    QTest::keyClick(view.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(delegate->canvas->canvasAngle(), 0.0, 1e-9);
    EXPECT_NEAR(delegate->canvas->canvasZoom(), 1.0, 1e-6);

    KivProcessingManager::sharedInstance().toolGestureStarted();
    QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_NEAR(delegate->canvas->canvasZoom(), 1.0, 1e-6);
    KivProcessingManager::sharedInstance().toolGestureEnded();
    QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(transform(), fitted);
}

// 600 moves in 350 ms along a zig-zag: the window system hands over every one
// (the canvas switched its merging of moves off) and the tool's own filters
// keep every corner to within the 5 points by which they thin samples out.
TEST_F(CanvasInput, AQuickZigzagReachesTheToolWithEveryCorner) {
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
    std::vector<QPointF> corners;
    for (int i = 0; i <= 10; ++i) corners.emplace_back(100 + 44 * i, i % 2 == 0 ? 150 : 330);
    constexpr int Moves = 600;
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, corners.front().toPoint());
    for (int i = 1; i <= Moves; ++i) {
        const double along = static_cast<double>(i) / Moves * 10.0;
        const int segment = std::min(static_cast<int>(along), 9);
        const QPointF at = corners[segment] + (corners[segment + 1] - corners[segment]) * (along - segment);
        MediaClock::advance(0.35 / Moves);
        QTest::mouseMove(view.get(), at.toPoint());
    }
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, corners.back().toPoint());

    ASSERT_GE(tool->events.size(), 3u);
    EXPECT_EQ(tool->log.back(), QStringLiteral("end"));
    for (const QPointF& corner : corners) {
        double nearest = 1e9;
        for (const auto& event : tool->events)
            nearest = std::min(nearest, std::hypot(event->screenLocation().x - corner.x(),
                                                   event->screenLocation().y - corner.y()));
        EXPECT_LE(nearest, 5.0) << "corner at " << corner.x() << ", " << corner.y();
    }
}

// With the cursor setting on, a finger resting on the canvas places the brush
// cursor and paints nothing; a mouse click is no resting finger, however long
// it is held: it reaches the tool (an Alt+click picks the clone source).
TEST_F(CanvasInput, AHeldMouseClickReachesABrushToolButARestingFingerDoesNot) {
    UserDefaults::standardUserDefaults()->setBool(true, MVCanvasSettings::ShowCursorKey);
    auto painter = RecordingTool::make({.brush = true});
    delegate->tool = painter;
    touch().press(0, QPoint(200, 200));
    MediaClock::advance(0.2);
    touch().release(0, QPoint(200, 200));
    EXPECT_TRUE(painter->log.isEmpty());

    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    MediaClock::advance(0.2);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    EXPECT_EQ(painter->log, QStringList({"begin", "end"}));
}

}  // namespace
