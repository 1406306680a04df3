#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>

class QTimer;

// A main-thread timer: fires its action after an interval, once or repeatedly,
// until it is invalidated. A scheduled timer keeps itself alive until it has
// fired for the last time or is invalidated, so callers may hold it weakly or
// keep it only to invalidate it.
//
// By default timers run on the Qt event loop of the main thread. Tests switch
// to the manual clock, on which timers fire only inside advance(), in the order
// of their deadlines, so nothing waits on wall time.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> scheduledTimer(double seconds, bool repeats, std::function<void()> action);

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    // Stops the timer for good; its action is dropped. Safe from inside the action.
    void invalidate();
    bool isValid() const { return valid_; }
    double timeInterval() const { return interval_; }

    // Manual clock, for tests: on, timers scheduled from then on fire only in
    // advance(); off, they run on the event loop again. Switching drops every
    // scheduled timer.
    static void setManualClock(bool manual);
    static bool isManualClock();
    // Moves the manual clock on by `seconds`, firing every timer that falls due
    // on the way, earliest first (timers due at the same moment in the order
    // they were scheduled).
    static void advance(double seconds);
    // The manual clock's time since it was switched on.
    static double manualTime();
    // Timers scheduled and still valid.
    static std::size_t scheduledCount();

private:
    Timer(double seconds, bool repeats, std::function<void()> action);
    void fire();

    double interval_;
    bool repeats_;
    bool valid_ = true;
    std::function<void()> action_;
    double deadline_ = 0;        // manual clock
    std::size_t sequence_ = 0;   // manual clock: scheduling order
    QPointer<QTimer> qtTimer_;   // event loop
};
