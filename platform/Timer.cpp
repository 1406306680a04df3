/*
 * Keeps scheduled timers alive in one static list and fires them from a QTimer each or from a
 * manual clock. scheduledTimer() picks the mode: on the manual clock it gives the timer a deadline
 * and a sequence number, otherwise it starts a QTimer. Both ways lead to fire(), which retires a
 * one-shot timer before its action and moves a repeating one to its next deadline. Leaving the
 * list can release a timer's last reference, so the methods that do this first take one of their
 * own.
 */
#include "platform/Timer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The scheduled timers (main thread only). They hold themselves alive here.
struct TimerClock {
    bool manual = false;
    double now = 0;
    std::size_t nextSequence = 0;
    std::vector<std::shared_ptr<Timer>> scheduled;
};

TimerClock& timerClock() {
    static TimerClock instance;
    return instance;
}

void unschedule(const Timer* timer) {
    auto& list = timerClock().scheduled;
    // Moved out first: the timer may be destroyed with its last reference.
    std::vector<std::shared_ptr<Timer>> dropped;
    for (auto it = list.begin(); it != list.end();) {
        if (it->get() == timer) {
            dropped.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

Timer::Timer(double seconds, bool repeats, std::function<void()> action)
    : interval_(std::max(0.0, seconds)), repeats_(repeats), action_(std::move(action)) {}

Timer::~Timer() {
    // Deleted later, not at once, because this destructor can run inside the QTimer's own timeout
    // signal.
    if (qtTimer_) qtTimer_->deleteLater();
}

std::shared_ptr<Timer> Timer::scheduledTimer(double seconds, bool repeats, std::function<void()> action) {
    std::shared_ptr<Timer> timer(new Timer(seconds, repeats, std::move(action)));
    TimerClock& c = timerClock();
    if (c.manual) {
        timer->deadline_ = c.now + timer->interval_;
        timer->sequence_ = c.nextSequence++;
    } else {
        auto* qtTimer = new QTimer();
        qtTimer->setSingleShot(!repeats);
        qtTimer->setTimerType(Qt::PreciseTimer);
        // Rounded to the nearest millisecond: 0.25 s gives 250, and 0.0004 s gives 0.
        qtTimer->setInterval(static_cast<int>(std::lround(timer->interval_ * 1000)));
        // A weak reference, so that the connection does not keep the timer alive after it has left
        // the list.
        std::weak_ptr<Timer> weak = timer;
        QObject::connect(qtTimer, &QTimer::timeout, qtTimer, [weak] {
            if (const std::shared_ptr<Timer> strong = weak.lock()) strong->fire();
        });
        timer->qtTimer_ = qtTimer;
        qtTimer->start();
    }
    c.scheduled.push_back(timer);
    return timer;
}

void Timer::fire() {
    if (!valid_) return;
    const std::shared_ptr<Timer> keep = shared_from_this();
    if (!repeats_) {
        // A one-shot timer is invalid once it fires; its action is its last use.
        valid_ = false;
        if (qtTimer_) qtTimer_->stop();
        // The timer gives up its action here, so what the action captured is released when this
        // call ends, even if a caller still holds the timer.
        std::function<void()> action = std::move(action_);
        unschedule(this);
        if (action) action();
        return;
    }
    // Counted from the old deadline, so repeats do not drift. A zero interval still moves by 1e-9
    // s; otherwise advance() would pick the same timer at the same time without end.
    deadline_ += interval_ > 0 ? interval_ : 1e-9;
    std::function<void()> action = action_;  // the action may invalidate the timer
    if (action) action();
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    if (qtTimer_) qtTimer_->stop();
    // Unlike shared_from_this(), this gives null instead of throwing when no shared owner is left.
    const std::shared_ptr<Timer> keep = weak_from_this().lock();
    std::function<void()> action = std::move(action_);
    unschedule(this);
}

void Timer::setManualClock(bool manual) {
    TimerClock& c = timerClock();
    std::vector<std::shared_ptr<Timer>> dropped;
    // Emptied by a swap, so the timers are released at the end of the function, when the clock has
    // already been reset.
    dropped.swap(c.scheduled);
    for (const auto& timer : dropped) {
        timer->valid_ = false;
        if (timer->qtTimer_) timer->qtTimer_->stop();
    }
    c.manual = manual;
    c.now = 0;
    c.nextSequence = 0;
}

bool Timer::isManualClock() { return timerClock().manual; }

void Timer::advance(double seconds) {
    TimerClock& c = timerClock();
    if (!c.manual) return;
    const double target = c.now + std::max(0.0, seconds);
    for (;;) {
        // Searched afresh after each firing, as the action may schedule or invalidate timers. A
        // repeating 0.5 s timer set at 0 fires at 0.5 and 1.0 during advance(1.2) and is left with
        // deadline 1.5.
        std::shared_ptr<Timer> next;
        for (const auto& timer : c.scheduled) {
            if (!timer->valid_ || timer->deadline_ > target) continue;
            if (!next || timer->deadline_ < next->deadline_ ||
                (timer->deadline_ == next->deadline_ && timer->sequence_ < next->sequence_))
                next = timer;
        }
        if (!next) break;
        // Set before firing, so a timer scheduled by the action counts from this moment and can
        // still fire within the same advance().
        c.now = std::max(c.now, next->deadline_);
        next->fire();
    }
    c.now = target;
}

double Timer::manualTime() { return timerClock().now; }

std::size_t Timer::scheduledCount() {
    const auto& list = timerClock().scheduled;
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const std::shared_ptr<Timer>& t) { return t->valid_; }));
}
