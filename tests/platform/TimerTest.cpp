/*
 * Runs Timer on its manual clock, where actions are called from advance() and in deadline order.
 * The fixture switches the clock to manual before a timer is made and back afterwards.
 */
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { Timer::setManualClock(true); }
    void TearDown() override { Timer::setManualClock(false); }
};

TEST_F(TimerTest, TimersFireInDeadlineOrderOnlyWhenTheClockPasses) {
    std::vector<QString> log;
    const auto late = Timer::scheduledTimer(1.0, false, [&] { log.push_back("late"); });
    Timer::scheduledTimer(0.5, false, [&] { log.push_back("early"); });  // kept alive by the clock
    Timer::scheduledTimer(1.0, false, [&] { log.push_back("late, scheduled second"); });
    Timer::advance(0.4);
    EXPECT_TRUE(log.empty());
    // The clock reaches 1.0 in this one step; the two timers due then fire in the order they were
    // scheduled.
    Timer::advance(0.6);
    EXPECT_EQ(log, (std::vector<QString>{"early", "late", "late, scheduled second"}));
    EXPECT_FALSE(late->isValid());
    EXPECT_EQ(Timer::scheduledCount(), 0u);
}

TEST_F(TimerTest, RepeatingTimersFireEachIntervalUntilInvalidated) {
    int fired = 0;
    std::shared_ptr<Timer> timer;
    // The pointer is captured by reference because it is assigned only after this call returns.
    timer = Timer::scheduledTimer(0.1, true, [&] {
        if (++fired == 3) timer->invalidate();  // from inside its own action
    });
    Timer::advance(0.25);
    EXPECT_EQ(fired, 2);
    // Ten more intervals would fit into this second, but the third firing ends the timer.
    Timer::advance(1.0);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, AnInvalidatedTimerNeverFiresAndATimerScheduledByAnActionWaitsItsTurn) {
    std::vector<QString> log;
    const auto dropped = Timer::scheduledTimer(0.1, false, [&] { log.push_back("dropped"); });
    dropped->invalidate();
    Timer::scheduledTimer(0.1, false, [&] {
        log.push_back("first");
        Timer::scheduledTimer(0.1, false, [&] { log.push_back("retry"); });
    });
    Timer::advance(0.15);
    EXPECT_EQ(log, (std::vector<QString>{"first"}));
    // The clock comes to 0.25, by which time a retry scheduled during the previous advance is due.
    Timer::advance(0.1);
    EXPECT_EQ(log, (std::vector<QString>{"first", "retry"}));
}

}  // namespace
