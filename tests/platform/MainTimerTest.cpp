/*
 * Drives MainTimer with a manual MediaClock, so that timers fire inside advance() and no test has
 * to wait. The fixture sets the clock to 100.0 before anything is scheduled, and deadlines count
 * from there.
 */
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

class MainTimerTest : public ::testing::Test {
protected:
    void SetUp() override { MediaClock::setManual(100.0); }
    void TearDown() override {
        // Timers are cleared before the clock is given back: the repeating test ends with one
        // still pending, whose action refers to that test's locals.
        MainTimer::reset();
        MediaClock::reset();
    }
};

TEST_F(MainTimerTest, FiresOnlyOnceDueEarliestFirstAndTiesInOrder) {
    QStringList fired;
    MainTimer::scheduledTimer(0.1, [&] { fired << "b"; });
    MainTimer::scheduledTimer(0.05, [&] { fired << "a"; });
    MainTimer::scheduledTimer(0.1, [&] { fired << "c"; });

    MediaClock::advance(0.04);
    EXPECT_TRUE(fired.isEmpty());
    // The clock now stands at 100.1, past the deadline of "a" and level with those of "b" and "c",
    // so one advance fires all three.
    MediaClock::advance(0.06);
    EXPECT_EQ(fired, QStringList({"a", "b", "c"}));
    MediaClock::advance(1.0);
    EXPECT_EQ(fired.size(), 3);  // one-shot
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
}

TEST_F(MainTimerTest, InvalidatedTimerNeverFiresAndTheSchedulerDropsIt) {
    int fired = 0;
    auto timer = MainTimer::scheduledTimer(0.1, [&] { ++fired; });
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    // A second call must be harmless.
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
    MediaClock::advance(1.0);
    EXPECT_EQ(fired, 0);
}

TEST_F(MainTimerTest, TimersScheduledByATaskWaitUntilTheyAreDue) {
    QStringList fired;
    // A repeating pattern as the airbrush uses it: each firing schedules the next.
    std::function<void()> tick = [&] {
        fired << "tick";
        MainTimer::scheduledTimer(0.5, tick);
    };
    MainTimer::scheduledTimer(0.5, tick);
    MediaClock::advance(0.5);
    EXPECT_EQ(fired.size(), 1);
    // At 0.99 in all, the timer scheduled by the first firing still has 0.01 to go.
    MediaClock::advance(0.49);
    EXPECT_EQ(fired.size(), 1);
    MediaClock::advance(0.01);
    EXPECT_EQ(fired.size(), 2);
}

TEST_F(MainTimerTest, ManualClockMovesOnlyWhenAdvanced) {
    EXPECT_DOUBLE_EQ(MediaClock::now(), 100.0);
    MediaClock::advance(0.25);
    EXPECT_DOUBLE_EQ(MediaClock::now(), 100.25);
    MediaClock::reset();
    const double a = MediaClock::now();
    EXPECT_GE(MediaClock::now(), a);  // the steady clock never goes back
}

}  // namespace
