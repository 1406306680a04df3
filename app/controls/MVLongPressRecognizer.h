#pragma once

#include <QPoint>

#include <functional>
#include <memory>

class MainTimer;
class QMouseEvent;
class QWidget;

// The long press of a button, followed on its mouse events: a press held for
// the minimum duration (on platform/MainTimer) without moving further than 10
// points is recognised; from then its moves and its end are reported, and its
// release is no tap. A press released inside the button before that is a tap.
// A press dragged away before it is recognised is neither.
class MVLongPressRecognizer {
public:
    enum class State { Began = 1, Changed = 2, Ended = 3, Cancelled = 4 };
    using StateHandler = std::function<void(State state, bool insideBounds)>;
    using Handler = std::function<void()>;
    using HighlightHandler = std::function<void(bool highlighted)>;

    MVLongPressRecognizer(QWidget& view, StateHandler longPress, Handler tap, HighlightHandler highlight = {});
    ~MVLongPressRecognizer();
    MVLongPressRecognizer(const MVLongPressRecognizer&) = delete;
    MVLongPressRecognizer& operator=(const MVLongPressRecognizer&) = delete;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    bool isPressed() const { return pressed_; }
    bool isRecognised() const { return recognised_; }
    // When the press under way was due to be recognised, on the media clock
    // (the recognition itself may run a little later).
    double recognitionTime() const { return recognitionTime_; }

    // The view's mouse events; each returns whether it took the event.
    bool mousePress(const QMouseEvent& event);
    bool mouseMove(const QMouseEvent& event);
    bool mouseRelease(const QMouseEvent& event);

private:
    void recognise();
    void stopRecognising();
    void highlight(bool on) const;

    QWidget& view_;
    StateHandler longPress_;
    Handler tap_;
    HighlightHandler highlight_;
    double minimumPressDuration_ = 0.5;
    bool pressed_ = false;
    bool recognised_ = false;
    QPoint pressPosition_;
    double recognitionTime_ = 0;
    std::shared_ptr<MainTimer> recogniseTimer_;
    // Lets a timer that fires after the recogniser went away do nothing.
    std::shared_ptr<MVLongPressRecognizer*> self_;
};
