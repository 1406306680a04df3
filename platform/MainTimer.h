#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>

class QObject;

// A one-shot call on the main thread once a delay on the media clock has passed
// (the stand-in for one-shot run-loop timers and delayed main-queue blocks).
// Pending timers are kept by the scheduler until they fire or are invalidated,
// so the caller's handle is only needed to cancel. In the program a Qt timer on
// the attached context wakes the event loop when a call falls due; tests leave
// it detached and move the manual clock with MediaClock::advance, which fires
// what fell due. Main thread only.
class MainTimer {
public:
    using Task = std::function<void()>;

    // Runs `task` once, `delay` seconds from now (at the next firing when the
    // delay is 0 or less).
    static std::shared_ptr<MainTimer> scheduledTimer(double delay, Task task);

    // Stops the timer from firing; safe to call more than once and from its own task.
    void invalidate();
    bool isValid() const { return static_cast<bool>(task_); }
    // The media-clock time at which it fires.
    double fireTime() const { return fireTime_; }

    // Runs every valid timer whose time has come, earliest first (ties in the
    // order scheduled); timers scheduled by those tasks run only when due too.
    // Returns how many ran.
    static std::size_t fireDueTimers();
    static std::size_t pendingCount();

    // After this, scheduling also starts a Qt timer in `context`'s thread that
    // fires the due timers; null detaches.
    static void attachToEventLoop(QObject* context);
    // Drops every pending timer and detaches; for tests.
    static void reset();

    MainTimer(double fireTime, Task task, std::size_t order)
        : fireTime_(fireTime), order_(order), task_(std::move(task)) {}

private:
    double fireTime_;
    std::size_t order_;
    Task task_;
};
