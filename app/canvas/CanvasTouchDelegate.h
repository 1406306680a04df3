#pragma once

class QEvent;
class QInputEvent;

// What the canvas view hands its input to: the canvas touch router. The view
// sorts Qt's events into the phases of a touch sequence and leaves their
// meaning to the delegate; a cancelled sequence arrives as ended.
class CanvasTouchDelegate {
public:
    virtual ~CanvasTouchDelegate() = default;

    // A pen, finger or mouse button went down: a QTabletEvent, QTouchEvent or
    // QMouseEvent as the view received it, positions in the view's points.
    virtual void touchesBegan(QInputEvent& event) = 0;
    virtual void touchesMoved(QInputEvent& event) = 0;
    // Lifted or cancelled.
    virtual void touchesEnded(QInputEvent& event) = 0;

    // Any other input the view receives (wheel, keys, native gestures, pen
    // proximity, hovering, the pointer entering or leaving), offered before the
    // view's own handling; true when the delegate used it.
    virtual bool inputEvent(QEvent& event) {
        (void)event;
        return false;
    }
};
