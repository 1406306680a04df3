// The fade of widgets' opacity on the manual media clock: its curve, its end,
// a widget gone meanwhile, and a transition dropped while it runs.
#include "app/shell/MVFadeTransition.h"
#include "app/shell/UIViewControllerSmartHiding.h"

#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class FadeTransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainTimer::reset();
        MediaClock::setManual(5.0);
    }
    void TearDown() override {
        MainTimer::reset();
        MediaClock::reset();
    }
    // The clock moved on in steps shorter than the fade's.
    static void advance(double seconds) {
        const int steps = static_cast<int>(std::ceil(seconds / 0.004));
        for (int i = 0; i < steps; ++i) MediaClock::advance(seconds / steps);
    }
};

TEST(FadeTransitionCurve, EasesInAndOutThroughTheMiddle) {
    // Points of the curve through (0.42, 0) and (0.58, 1), found independently
    // from its parameter t: x = 3(1-t)²t·0.42 + 3(1-t)t²·0.58 + t³.
    const auto x = [](double t) { return 3 * (1 - t) * (1 - t) * t * 0.42 + 3 * (1 - t) * t * t * 0.58 + t * t * t; };
    const auto y = [](double t) { return 3 * (1 - t) * t * t + t * t * t; };
    struct Case {
        double t;
    };
    for (const Case c : {Case{0.1}, Case{0.25}, Case{0.5}, Case{0.8}, Case{0.97}})
        EXPECT_NEAR(MVFadeTransition::easeInEaseOut(x(c.t)), y(c.t), 1e-6) << c.t;
    EXPECT_EQ(MVFadeTransition::easeInEaseOut(0), 0);
    EXPECT_NEAR(MVFadeTransition::easeInEaseOut(1), 1, 1e-9);
    EXPECT_EQ(MVFadeTransition::easeInEaseOut(-2), 0);
    EXPECT_NEAR(MVFadeTransition::easeInEaseOut(3), 1, 1e-9);
}

TEST_F(FadeTransitionTest, WidgetsGoFromWhereTheyAreToTheirTargetsOverTheDuration) {
    QWidget out, in;
    setSmartHidingAlpha(&in, 0.2);
    MVFadeTransition fade;
    EXPECT_EQ(fade.duration(), 0.25);
    fade.fade(&out, 0.0);
    fade.fade(&in, 0.8);
    fade.start();
    EXPECT_EQ(smartHidingAlpha(&out), 1.0);  // nothing moves before the clock does
    advance(0.125);
    // Halfway in time is halfway on the symmetric curve, within a step of the fade.
    EXPECT_NEAR(smartHidingAlpha(&out), 0.5, 0.1);
    EXPECT_NEAR(smartHidingAlpha(&in), 0.5, 0.1);
    advance(0.05);
    EXPECT_LT(smartHidingAlpha(&out), 0.5);
    EXPECT_TRUE(fade.isRunning());
    advance(0.1);
    EXPECT_EQ(smartHidingAlpha(&out), 0.0);
    EXPECT_NEAR(smartHidingAlpha(&in), 0.8, 1e-6);
    EXPECT_FALSE(fade.isRunning());
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
}

TEST_F(FadeTransitionTest, FinishingPutsEveryWidgetAtItsTargetAndAWidgetGoneIsSkipped) {
    QWidget kept;
    auto* gone = new QWidget;
    MVFadeTransition fade(1.0);
    fade.fade(&kept, 0.3);
    fade.fade(gone, 0.0);
    fade.fade(&kept, 0.1);  // the later target wins
    fade.start();
    advance(0.2);
    delete gone;
    advance(0.2);
    fade.finish();
    EXPECT_NEAR(smartHidingAlpha(&kept), 0.1, 1e-6);
    EXPECT_FALSE(fade.isRunning());
}

TEST_F(FadeTransitionTest, ADroppedTransitionStopsWhereItIs) {
    QWidget view;
    double at = 0;
    {
        MVFadeTransition fade;
        fade.fade(&view, 0.0);
        fade.start();
        advance(0.1);
        at = smartHidingAlpha(&view);
    }
    advance(0.5);
    EXPECT_GT(at, 0.0);
    EXPECT_LT(at, 1.0);
    EXPECT_EQ(smartHidingAlpha(&view), at);
}

}  // namespace
