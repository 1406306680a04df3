/*
 * Drives a repeating action with a chain of timers: startAfterDelay() arms the delay, its callback
 * hands over to scheduleRepeat(), and each tick arms the next. The callbacks reach the object
 * through self_, a shared cell the destructor sets to null, so a callback that outlives the object
 * does nothing.
 */
#include "app/controls/MVActionRepeat.h"

#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <algorithm>

MVActionRepeat::MVActionRepeat(std::function<void()> action)
    : action_(std::move(action)), self_(std::make_shared<MVActionRepeat*>(this)) {}

MVActionRepeat::~MVActionRepeat() {
    *self_ = nullptr;
    stop();
}

void MVActionRepeat::startAfterDelay(std::optional<double> from) {
    stop();
    const std::weak_ptr<MVActionRepeat*> self = self_;
    const double now = MediaClock::now();
    // With `from` at 10.00 and now at 10.05 the timer waits 0.15 s.
    delayTimer_ = MainTimer::scheduledTimer(std::max(0.0, from.value_or(now) + Delay - now), [self] {
        const auto alive = self.lock();
        if (!alive || !*alive || !(*alive)->delayTimer_) return;
        // The due time is read before stop() drops the timer that holds it.
        const double due = (*alive)->delayTimer_->fireTime();
        (*alive)->stop();
        (*alive)->scheduleRepeat(due + Interval);
    });
}

// If the tick due at 5.0 runs at 5.25, those due at 5.1 and 5.2 get no wait and catch up.
void MVActionRepeat::scheduleRepeat(double fireTime) {
    const std::weak_ptr<MVActionRepeat*> self = self_;
    // Each tick is due a whole interval after the one before, however late that one ran.
    repeatTimer_ = MainTimer::scheduledTimer(std::max(0.0, fireTime - MediaClock::now()), [self, fireTime] {
        const auto alive = self.lock();
        if (!alive || !*alive || !(*alive)->repeatTimer_) return;
        // Repeats until stopped; the action may stop it, or free its owner.
        (*alive)->scheduleRepeat(fireTime + Interval);
        // A copy is called because the action may destroy the member while it runs.
        const std::function<void()> action = (*alive)->action_;
        if (action) action();
    });
}

void MVActionRepeat::stop() {
    if (delayTimer_) delayTimer_->invalidate();
    if (repeatTimer_) repeatTimer_->invalidate();
    delayTimer_.reset();
    repeatTimer_.reset();
}
