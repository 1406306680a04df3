/*
 * Turns clicks and held presses into calls of a named action on a weakly held target. Mouse events
 * go to the base button or to the long-press recognizer depending on longpress_; the recognizer's
 * states then start and stop the repetition, and each path ends in sendAction().
 */
#include "app/controls/MVActionButton.h"

#include "engine/properties/KivActionTarget.h"

#include <QMouseEvent>

MVActionButton::MVActionButton(QWidget* parent)
    : MVButton(parent),
      recognizer_(
          *this, [this](MVLongPressRecognizer::State state, bool inside) { longPressAction(state, inside); },
          [this] { sendAction(); }, [this](bool down) { setDown(down); }),
      repeat_([this] { sendAction(); }) {
    recognizer_.setMinimumPressDuration(LongPressDuration);
    // A plain tap (without the long press) is the button's own click.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // In long-press mode the recognizer's tap callback sends the action, so a click must not
        // send it a second time.
        if (!longpress_) sendAction();
    });
}

void MVActionButton::configureWithAction(const QString& action, const std::shared_ptr<KivActionTarget>& target) {
    action_ = action;
    target_ = target;
}

void MVActionButton::sendAction() {
    if (const auto target = target_.lock()) target->performAction(action_);
}

void MVActionButton::longPressAction(MVLongPressRecognizer::State state, bool insideBounds) {
    using State = MVLongPressRecognizer::State;
    switch (state) {
    case State::Began:
        repeat_.stop();
        sendAction();
        // Counted from recognition, the 0.1 s hold, 0.2 s delay and 0.1 s interval put the first
        // repeat 0.4 s after the touch.
        repeat_.startAfterDelay(recognizer_.recognitionTime());
        break;
    case State::Changed:
        // Coming back inside does not resume the repetition, as only Began starts it.
        if (!insideBounds) repeat_.stop();
        break;
    case State::Ended:
    case State::Cancelled:
        repeat_.stop();
        break;
    }
}

void MVActionButton::mousePressEvent(QMouseEvent* event) {
    if (!longpress_) return MVButton::mousePressEvent(event);
    event->setAccepted(recognizer_.mousePress(*event));
}

void MVActionButton::mouseMoveEvent(QMouseEvent* event) {
    if (!longpress_) return MVButton::mouseMoveEvent(event);
    if (recognizer_.mouseMove(*event)) event->accept();
}

void MVActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!longpress_) return MVButton::mouseReleaseEvent(event);
    if (recognizer_.mouseRelease(*event)) event->accept();
}
