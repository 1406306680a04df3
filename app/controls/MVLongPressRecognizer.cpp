/*
 * Tells a tap from a long press by letting a timer race the pointer. A left press arms the timer;
 * either it fires and marks the press recognised, or a release or a long drag cancels it first.
 * Moves and the release then branch on that mark, so one press leads to Began, Changed and Ended
 * calls or to at most one tap, not both.
 */
#include "app/controls/MVLongPressRecognizer.h"

#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace {

// A press that moves further than this before it is held long enough is no long press.
constexpr double AllowableMovement = 10.0;

}  // namespace

MVLongPressRecognizer::MVLongPressRecognizer(QWidget& view, StateHandler longPress, Handler tap,
                                             HighlightHandler highlight)
    : view_(view), longPress_(std::move(longPress)), tap_(std::move(tap)), highlight_(std::move(highlight)),
      self_(std::make_shared<MVLongPressRecognizer*>(this)) {}

MVLongPressRecognizer::~MVLongPressRecognizer() {
    *self_ = nullptr;
    stopRecognising();
}

void MVLongPressRecognizer::highlight(bool on) const {
    if (highlight_) highlight_(on);
}

void MVLongPressRecognizer::stopRecognising() {
    if (recogniseTimer_) recogniseTimer_->invalidate();
    recogniseTimer_.reset();
}

void MVLongPressRecognizer::recognise() {
    recogniseTimer_.reset();
    if (!pressed_) return;
    recognised_ = true;
    if (longPress_) longPress_(State::Began, true);
}

bool MVLongPressRecognizer::mousePress(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    pressed_ = true;
    recognised_ = false;
    pressPosition_ = event.position().toPoint();
    highlight(true);
    // A timer left from an earlier press is dropped, so that it cannot recognise this one early.
    stopRecognising();
    recognitionTime_ = MediaClock::now() + minimumPressDuration_;
    // The timer holds only a weak pointer, so a pending timer does not keep the shared cell alive.
    const std::weak_ptr<MVLongPressRecognizer*> self = self_;
    recogniseTimer_ = MainTimer::scheduledTimer(minimumPressDuration_, [self] {
        if (const auto alive = self.lock(); alive && *alive) (*alive)->recognise();
    });
    return true;
}

bool MVLongPressRecognizer::mouseMove(const QMouseEvent& event) {
    if (!pressed_) return false;
    const QPoint position = event.position().toPoint();
    if (recognised_) {
        if (longPress_) longPress_(State::Changed, view_.rect().contains(position));
        return true;
    }
    const QPoint travel = position - pressPosition_;
    // Travel is the straight distance from the press: 6 across and 8 down is exactly 10 and still
    // allowed, 7 and 8 is about 10.6 and cancels.
    if (std::hypot(travel.x(), travel.y()) > AllowableMovement && recogniseTimer_) {
        // Dragged away before it was held long enough: neither a long press nor a tap.
        stopRecognising();
        // With this cleared, the release that follows is not taken and cannot count as a tap.
        pressed_ = false;
        highlight(false);
    }
    return true;
}

bool MVLongPressRecognizer::mouseRelease(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !pressed_) return false;
    // Cleared before the handlers run, so a handler that asks isPressed gets false.
    pressed_ = false;
    highlight(false);
    stopRecognising();
    if (recognised_) {
        recognised_ = false;
        if (longPress_) longPress_(State::Ended, view_.rect().contains(event.position().toPoint()));
    } else if (view_.rect().contains(event.position().toPoint()) && tap_) {
        tap_();
    }
    return true;
}
