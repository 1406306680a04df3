/*
 * Drives a real touch controller with made-up touches, tool events and direct calls, then checks
 * what reaches its delegate: the undos counted there and the transform of the delegate's canvas.
 * Scale is read in two places, because the controller keeps the requested value while the canvas
 * gets the one to show. Clock, timer, screen measures and user defaults are shared by the whole
 * process, so the fixture fixes them before a test and resets them afterwards. The geometry tests
 * take their expected numbers from the view and document sizes.
 */
#include "CanvasInputTestSupport.h"

#include "app/canvas/MVCanvasSettings.h"
#include "app/canvas/MVCanvasTouchController.h"

#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using canvasinput::RecordingTool;
using canvasinput::TestDelegate;

MVCanvasTouch touch(quint64 identifier, CGPoint location, KivTouchType type, bool ended = false) {
    KivTouch t;
    t.type = type;
    t.timestamp = MediaClock::now();
    t.location = t.preciseLocation = location;
    return MVCanvasTouch{identifier, t, location, ended};
}

// The first list holds the touches that changed in this delivery, the second all those the event
// knows of. A lift passes its ended touches in both.
MVCanvasTouchEvent delivery(std::vector<MVCanvasTouch> touches, std::vector<MVCanvasTouch> all) {
    MVCanvasTouchEvent event;
    event.touches = std::move(touches);
    event.allTouches = std::move(all);
    event.timestamp = MediaClock::now();
    return event;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// The controller over a 640 × 480 view showing a 1000 × 800 document at scale 1.
class CanvasTouchController : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings file lives in a temporary directory, so writing a preference here leaves
        // the user's own settings alone. Without that directory the test stops before the path is
        // set.
        ASSERT_TRUE(settings.isValid());
        UserDefaults::setStandardUserDefaultsPath(settings.filePath(QStringLiteral("settings.json")));
        MainTimer::reset();
        // Touches and events take their timestamps from this clock. Nothing in these tests moves
        // it on, so a tap's press and lift carry the same time.
        MediaClock::setManual(50.0);
        MainScreen::setScaleOverride(1.0);
        MainScreen::setPointsPerInchOverride(72.0);
        delegate->tool = RecordingTool::make({});
        view.resize(640, 480);
        controller.setDelegate(delegate);
        controller.setCanvasView(&view);
    }
    void TearDown() override {
        MainTimer::reset();
        MediaClock::reset();
        MainScreen::setScaleOverride(std::nullopt);
        MainScreen::setPointsPerInchOverride(std::nullopt);
        UserDefaults::resetStandardUserDefaults();
    }
    // Two touches of one kind go down together and lift without moving.
    void twoTouchTap(KivTouchType type) {
        const auto a = touch(1, {100, 100}, type);
        const auto b = touch(2, {300, 100}, type);
        controller.touchesBegan(delivery({a, b}, {a, b}));
        auto aUp = a;
        auto bUp = b;
        aUp.ended = bUp.ended = true;
        controller.touchesEnded(delivery({aUp, bUp}, {aUp, bUp}));
    }
    // Read from the canvas, not the controller, so it includes any snapping to 100 percent or
    // upright.
    CGAffineTransform transform() const { return delegate->canvas->canvasTransform(); }

    // Members are destroyed in reverse order: the controller goes first, while the view and
    // delegate it was given still exist, and the settings directory goes last.
    QTemporaryDir settings;
    std::shared_ptr<TestDelegate> delegate = std::make_shared<TestDelegate>();
    QWidget view;
    MVCanvasTouchController controller;
};

TEST_F(CanvasTouchController, AStylusNeverUndoesAndPencilModeAsksTheSetting) {
    struct Case {
        KivTouchType type;
        bool pencilOnly;
        bool undoInPencilMode;
        int undos;
    };
    // The stylus row has the setting on and still expects no undo, so the touch type decides
    // there. The last two rows differ only in the setting, which shows that it counts in pencil
    // mode.
    const Case cases[] = {
        {KivTouchType::Direct, false, false, 1},
        {KivTouchType::Stylus, false, true, 0},
        {KivTouchType::Direct, true, false, 0},
        {KivTouchType::Direct, true, true, 1},
    };
    for (const Case& c : cases) {
        // One delegate serves every row, so its count has to start again from zero.
        delegate->undos = 0;
        delegate->pencilOnly = c.pencilOnly;
        UserDefaults::standardUserDefaults()->setBool(c.undoInPencilMode,
                                                      MVCanvasSettings::TwoFingerUndoInPencilModeAllowedKey);
        twoTouchTap(c.type);
        EXPECT_EQ(delegate->undos, c.undos) << static_cast<int>(c.type) << c.pencilOnly << c.undoInPencilMode;
    }
}

TEST_F(CanvasTouchController, ScalesNear100PercentAndAnglesNearUprightShowExactly) {
    struct Case {
        float scale;
        float angleDegrees;
        double shownScale;
        double shownDegrees;
    };
    // Scales 0.95 and 1.09 snap to 1 while 1.2 stays. An angle of 4.9 degrees snaps to 0 and 6
    // does not; 356 is 4 degrees short of a full turn, so it snaps too.
    const Case cases[] = {
        {0.95f, 0.0f, 1.0, 0.0}, {1.09f, 4.9f, 1.0, 0.0}, {1.2f, 0.0f, 1.2, 0.0},
        {0.5f, 6.0f, 0.5, 6.0},  {0.5f, 356.0f, 0.5, 0.0}, {0.5f, -30.0f, 0.5, -30.0},
    };
    for (const Case& c : cases) {
        controller.scaleTo(c.scale);
        controller.rotateAroundScreenCenterTo(static_cast<float>(c.angleDegrees * std::numbers::pi / 180.0));
        const CGAffineTransform t = transform();
        EXPECT_NEAR(std::hypot(t.a, t.b), c.shownScale, 1e-6) << c.scale << " " << c.angleDegrees;
        EXPECT_NEAR(degrees(std::atan2(t.b, t.a)), c.shownDegrees, 1e-4) << c.scale << " " << c.angleDegrees;
        // The controller keeps what it was given.
        EXPECT_FLOAT_EQ(controller.canvasScale(), c.scale);
    }
}

TEST_F(CanvasTouchController, FitLeavesBarsAndMarginsAndLimitsHoldTheScale) {
    // Height decides the fit: 352 / 800 gives 0.44, and the image is then 440 points wide in a
    // view of 640.
    controller.scaleToFit();
    // 480 points less two 44-point bars less 2 × 20 points of margin, over 800 pixels.
    EXPECT_NEAR(transform().a, (480.0 - 88.0 - 40.0) / 800.0, 1e-6);
    const CGPoint centre = CGPointApplyAffineTransform(CGPoint{500, 400}, transform());
    EXPECT_NEAR(centre.x, 320.0, 1e-9);
    EXPECT_NEAR(centre.y, 240.0, 1e-9);

    // One image pixel grows at most to a quarter of the smaller side; the
    // smallest scale shows a third of the view's width or height.
    controller.scaleTo(1000.0f);
    // A quarter of 480 is 120. The lower limit is the smaller of 480 × 0.33 / 800 = 0.198 and 640
    // × 0.33 / 1000 = 0.2112.
    EXPECT_FLOAT_EQ(controller.canvasScale(), 120.0f);
    controller.scaleTo(0.0001f);
    EXPECT_FLOAT_EQ(controller.canvasScale(), 480.0f * 0.33f / 800.0f);
    controller.allowSmallZoom(true);
    controller.scaleTo(0.0001f);
    EXPECT_FLOAT_EQ(controller.canvasScale(), 480.0f * 0.001f / 800.0f);
}

TEST_F(CanvasTouchController, DraggingTheImageAwayStopsAtAThirdOfTheView) {
    controller.scaleToFit();
    controller.offsetBy(CGPoint{5000, 0});
    const CGRect shown = CGRectApplyAffineTransform(CGRectMake(0, 0, 1000, 800), transform());
    EXPECT_NEAR(CGRectGetMinX(shown), 640.0 * 2.0 / 3.0, 1e-3);
    // Far more than needed from any starting place, so both limits are reached at once: the right
    // edge stops at 213.3 and the bottom edge at 160.
    controller.offsetBy(CGPoint{-10000, -10000});
    const CGRect away = CGRectApplyAffineTransform(CGRectMake(0, 0, 1000, 800), transform());
    EXPECT_NEAR(CGRectGetMaxX(away), 640.0 / 3.0, 1e-3);
    EXPECT_NEAR(CGRectGetMaxY(away), 480.0 / 3.0, 1e-3);
}

TEST_F(CanvasTouchController, ZoomToolDragScalesByItsStepAndKeepsAFittedImageCentred) {
    controller.scaleToFit();
    const float fitted = controller.canvasScale();
    auto event = KivEvent::init();
    event->setPhase(KivEventPhase::Began);
    event->setScreenLocation(CGPoint{320, 240});
    // The same point twice, so the gesture begins without any movement.
    event->setPrevScreenLocation(CGPoint{320, 240});
    controller.magnifyWithKivEvent(*event);
    EXPECT_TRUE(controller.toolGesture());
    event->setPhase(KivEventPhase::Moved);
    event->setScreenLocation(CGPoint{330, 300});
    event->setPrevScreenLocation(CGPoint{320, 240});
    controller.magnifyWithKivEvent(*event);
    EXPECT_FLOAT_EQ(controller.canvasScale(), fitted * 1.2f);
    event->setPhase(KivEventPhase::Ended);
    controller.magnifyWithKivEvent(*event);
    EXPECT_FALSE(controller.toolGesture());
    // Still smaller than the view: centred.
    const CGPoint centre = CGPointApplyAffineTransform(CGPoint{500, 400}, transform());
    // At 0.44 × 1.2 = 0.528 the image measures 528 × 422.4 points, which still fits into 640 ×
    // 480.
    EXPECT_NEAR(centre.x, 320.0, 1e-9);
    EXPECT_NEAR(centre.y, 240.0, 1e-9);
}

TEST_F(CanvasTouchController, AViewResizeBringsTheCentredImagePointBack) {
    controller.scaleTo(1.0f);
    controller.offsetBy(CGPoint{40, -30});
    // Taken before the resize. At scale 1 the document is larger than the view both before and
    // after it, so centring a small image plays no part here.
    const CGPoint before = controller.documentPointOnCanvasCenter();
    view.resize(800, 600);
    controller.showStoredDocumentPointOnCanvasCenter();
    const CGPoint after = controller.documentPointOnCanvasCenter();
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

}  // namespace
