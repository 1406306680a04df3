#include "app/controls/MVActionRepeat.h"

#include "platform/MainTimer.h"

MVActionRepeat::MVActionRepeat(std::function<void()> action)
    : action_(std::move(action)), self_(std::make_shared<MVActionRepeat*>(this)) {}

MVActionRepeat::~MVActionRepeat() {
    *self_ = nullptr;
    stop();
}

void MVActionRepeat::startAfterDelay() {
    stop();
    const std::weak_ptr<MVActionRepeat*> self = self_;
    delayTimer_ = MainTimer::scheduledTimer(Delay, [self] {
        const auto alive = self.lock();
        if (!alive || !*alive) return;
        (*alive)->stop();
        (*alive)->scheduleRepeat();
    });
}

void MVActionRepeat::scheduleRepeat() {
    const std::weak_ptr<MVActionRepeat*> self = self_;
    repeatTimer_ = MainTimer::scheduledTimer(Interval, [self] {
        const auto alive = self.lock();
        if (!alive || !*alive || !(*alive)->repeatTimer_) return;
        // Repeats until stopped; the action may stop it, or free its owner.
        (*alive)->scheduleRepeat();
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
