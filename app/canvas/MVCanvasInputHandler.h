#pragma once

#include "app/canvas/CanvasTouchDelegate.h"
#include "engine/tools/KivInputEventAdapter.h"

#include "platform/CGPoint.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MVCanvasTouchController;
class QKeyEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QShortcut;
class QTabletEvent;
class QTouchEvent;
class QWheelEvent;
class QWidget;
struct MVCanvasTouchEvent;

// Turns the desktop's input on the canvas view into what the touch controller
// understands. A tablet pen is a stylus with its pressure and tilt, a mouse is
// a pointer, a touch screen gives fingers (so two-finger taps undo, three-finger
// taps redo, and two fingers pan, pinch and rotate), and a held mouse or pen is
// a long press. Besides: the wheel and two-finger scrolling pan, Ctrl+wheel and
// pinch gestures zoom about the pointer, rotate gestures turn the canvas with
// the rotation threshold, a drag with the space bar held or the middle button
// pans (Ctrl+space zooms as the zoom tool does), Ctrl+Z and Ctrl+Shift+Z
// undo and redo when no menu command claims them, and, anywhere in the window,
// Ctrl+0 fits the image into the view, Ctrl+1 shows it at 100 % and
// Ctrl+Shift+R turns it upright.
class MVCanvasInputHandler : public QObject, public CanvasTouchDelegate {
public:
    explicit MVCanvasInputHandler(std::shared_ptr<MVCanvasTouchController> controller, QObject* parent = nullptr);
    ~MVCanvasInputHandler() override;

    // Takes the view's input through an event filter and makes the view the
    // controller's canvas view.
    void attachToView(QWidget* view);
    // Makes the view the one whose input arrives through the canvas view's
    // touch delegate (the handler installed with `CanvasView::setTouchDelegate`).
    // From then on the application delivers every mouse move and pen sample.
    void setView(QWidget* view);
    // Switches off the application's merging of queued mouse moves and pen samples.
    static void keepEverySample();

    // The canvas view's touch delegate.
    void touchesBegan(QInputEvent& event) override;
    void touchesMoved(QInputEvent& event) override;
    void touchesEnded(QInputEvent& event) override;
    bool inputEvent(QEvent& event) override;
    // One event the view received; true when it was the canvas's.
    bool handleEvent(QWidget* view, QEvent* event);

    // The view's keys while its window is active: zoom to fit, 100 % and upright.
    static inline const QKeySequence ZoomToFitKeys{Qt::CTRL | Qt::Key_0};
    static inline const QKeySequence Zoom100Keys{Qt::CTRL | Qt::Key_1};
    static inline const QKeySequence ResetRotationKeys{Qt::CTRL | Qt::SHIFT | Qt::Key_R};

    // Points the canvas moves per wheel notch (120 eighths of a degree).
    static constexpr double WheelNotchDistance = 40.0;
    // The zoom factor of one Ctrl+wheel notch.
    static double zoomFactorForWheelDelta(int angleDelta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Pointer { None, Mouse, Tablet, Pan, Zoom };

    bool tabletEvent(QTabletEvent& event);
    bool mouseEvent(QMouseEvent& event);
    bool touchEvent(QTouchEvent& event);
    bool wheelEvent(QWheelEvent& event);
    bool nativeGestureEvent(QNativeGestureEvent& event);
    bool keyEvent(QKeyEvent& event);

    void pointerPressed(Pointer pointer, const KivTouch& touch);
    void pointerMoved(const KivTouch& touch);
    void pointerReleased(const KivTouch& touch);
    // Navigation drags: the pan or the zoom tool's behaviour without the tool.
    void navigationDrag(std::uint64_t phase, CGPoint location);
    void addViewShortcuts(QWidget& view);

    std::shared_ptr<MVCanvasTouchController> controller_;
    QPointer<QWidget> view_;
    KivInputEventAdapter adapter_;
    Pointer pointer_ = Pointer::None;
    CGPoint pointerLocation_;
    // The touch screen's fingers in the order they went down.
    struct TrackedTouch {
        int identifier;
        KivTouch touch;
        CGPoint previousLocation;
    };
    std::vector<TrackedTouch> touches_;
    bool spaceHeld_ = false;
    bool spaceZooms_ = false;
    bool nativeGesture_ = false;
    std::int64_t modifierFlags_ = 0;
    std::vector<QPointer<QShortcut>> shortcuts_;
};
