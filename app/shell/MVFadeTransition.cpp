/*
 * Moves the opacity of a set of widgets from where each one stood to its target along an eased
 * curve. Entries are collected first; starting notes the media clock and arms a timer, and each
 * step applies the share due by then and arms the next, until the duration has passed and the
 * exact targets are written.
 */
#include "app/shell/MVFadeTransition.h"

#include "app/shell/UIViewControllerSmartHiding.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <algorithm>

MVFadeTransition::MVFadeTransition(double duration) : duration_(std::max(0.0, duration)) {}

MVFadeTransition::~MVFadeTransition() {
    if (timer_) timer_->invalidate();
}

void MVFadeTransition::fade(QWidget* view, double target) {
    if (!view) return;
    target = std::clamp(target, 0.0, 1.0);
    for (Fade& fade : fades_) {
        if (fade.view == view) {
            // The start stays the opacity read when the view was first added, so a view has a
            // single entry and is set once per step.
            fade.to = target;
            return;
        }
    }
    fades_.push_back(Fade{view, smartHidingAlpha(view), target});
}

void MVFadeTransition::start() {
    if (timer_) timer_->invalidate();
    startTime_ = MediaClock::now();
    // Expires together with this object, so a timer that still fires later does not call into a
    // destroyed transition.
    const std::weak_ptr<int> alive = alive_;
    timer_ = MainTimer::scheduledTimer(0, [this, alive] {
        if (!alive.expired()) step();
    });
}

void MVFadeTransition::step() {
    const double elapsed = MediaClock::now() - startTime_;
    // A zero duration ends here, before the division below.
    if (duration_ <= 0 || elapsed >= duration_) {
        finish();
        return;
    }
    // Halfway through, at 0.125 of 0.25 seconds, the eased share is 0.5 and a fade from 1 to 0
    // stands at 0.5.
    apply(easeInEaseOut(elapsed / duration_));
    const std::weak_ptr<int> alive = alive_;
    timer_ = MainTimer::scheduledTimer(StepInterval, [this, alive] {
        if (!alive.expired()) step();
    });
}

void MVFadeTransition::finish() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    apply(1.0);
}

void MVFadeTransition::apply(double eased) {
    for (const Fade& fade : fades_)
        if (fade.view) setSmartHidingAlpha(fade.view, fade.from + (fade.to - fade.from) * eased);
}

double MVFadeTransition::easeInEaseOut(double progress) {
    // The ends exactly, so that a finished fade leaves its targets as they are.
    if (progress <= 0) return 0;
    if (progress >= 1) return 1;
    // The cubic Bézier curve through (0, 0), (0.42, 0), (0.58, 1) and (1, 1):
    // its parameter found for the time by halving, then its height.
    const auto bezier = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double low = 0, high = 1;
    // The time curve rises with t, so each comparison keeps the half holding the answer; forty
    // halvings leave a bracket of 2^-40.
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2;
        if (bezier(middle, 0.42, 0.58) < progress) low = middle;
        else high = middle;
    }
    return bezier((low + high) / 2, 0.0, 1.0);
}
