/*
 * Turns Qt pen, mouse, touch, wheel, gesture and key events on the canvas view into calls on the
 * touch controller. Events arrive through the event filter or the public entry methods, and all go
 * through handleEvent, which picks a handler by event type and answers whether the event was
 * consumed. Pen and mouse share one state, pointer_, set by a press and cleared by the release, so
 * only one of them can draw, pan or zoom at a time. Fingers are tracked separately in touches_.
 * The key handler records Space, which makes a later press navigate instead of draw.
 */
#include "app/canvas/MVCanvasInputHandler.h"

#include "app/canvas/MVCanvasTouchController.h"
#include "app/canvas/MVCanvasTouchControllerDelegate.h"
#include "app/canvas/MVCanvasTouchEvent.h"
#include "engine/document/KivCanvas.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivModifierKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QShortcut>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <cmath>
#include <numbers>

namespace {

// Identifiers of the pointers that are not touch-screen fingers, outside the
// range of finger identifiers.
constexpr quint64 MouseIdentifier = 0x100000000ull;
constexpr quint64 PenIdentifier = 0x100000001ull;

CGPoint pointFrom(const QPointF& point) { return CGPoint{point.x(), point.y()}; }

// The flag a modifier key stands for, or 0 for any other key, so the result doubles as a test. The
// Control key gives Command and the Meta key gives Control.
std::int64_t flagForKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
        return KivModifierKeys::Shift;
    case Qt::Key_Control:
        return KivModifierKeys::Command;
    case Qt::Key_Alt:
        return KivModifierKeys::Option;
    case Qt::Key_Meta:
        return KivModifierKeys::Control;
    default:
        return 0;
    }
}

}  // namespace

MVCanvasInputHandler::MVCanvasInputHandler(std::shared_ptr<MVCanvasTouchController> controller, QObject* parent)
    : QObject(parent), controller_(std::move(controller)) {}

MVCanvasInputHandler::~MVCanvasInputHandler() {
    if (view_) view_->removeEventFilter(this);
}

// The factor is 2^(delta/480): one notch of 120 gives about 1.19, -480 gives 0.5 and 0 gives 1.
// Because the exponents add up, turning the wheel back by the same amount undoes the zoom, however
// the turn was split into events.
double MVCanvasInputHandler::zoomFactorForWheelDelta(int angleDelta) {
    // Four notches double the scale.
    return std::exp2(static_cast<double>(angleDelta) / 480.0);
}

// Only this installs the event filter. After a bare setView the owner has to pass events in
// through inputEvent or the touches methods. The filter goes on after setView, which takes it off
// the previous view, possibly this same one.
void MVCanvasInputHandler::attachToView(QWidget* view) {
    setView(view);
    if (view) view->installEventFilter(this);
}

// Lets go of the old view before taking the new one, so its filter and shortcuts cannot act for a
// view no longer shown. A null view just detaches, and the controller is not told.
void MVCanvasInputHandler::setView(QWidget* view) {
    if (view_) view_->removeEventFilter(this);
    // The shortcuts are children of the old view, which may already have deleted them. The
    // QPointer then reads null, and deleting null does nothing.
    for (const QPointer<QShortcut>& shortcut : shortcuts_) delete shortcut.data();
    shortcuts_.clear();
    view_ = view;
    if (!view) return;
    addViewShortcuts(*view);
    view->setAttribute(Qt::WA_AcceptTouchEvents);
    view->setFocusPolicy(Qt::StrongFocus);
    keepEverySample();
    if (controller_) controller_->setCanvasView(view);
}

void MVCanvasInputHandler::addViewShortcuts(QWidget& view) {
    const auto add = [this, &view](const QKeySequence& keys, const std::function<void(KivCanvas&)>& command) {
        auto* shortcut = new QShortcut(keys, &view);
        // Fires while the view's window is active, even when another widget in it has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        // With this handler as the context object, the connection ends when the handler goes, even
        // if the view and its shortcuts live on.
        QObject::connect(shortcut, &QShortcut::activated, this, [this, command] {
            // As the View menu's commands: not in the middle of a gesture.
            const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
            if (processing.hasToolGestureStarted() || processing.hasControlGestureStarted()) return;
            if (const auto canvas = controller_->delegate()->activeCanvas()) command(*canvas);
        });
        shortcuts_.emplace_back(shortcut);
    };
    add(ZoomToFitKeys, [](KivCanvas& canvas) { canvas.scaleToFit(); });
    // One image pixel per screen pixel.
    add(Zoom100Keys, [](KivCanvas& canvas) { canvas.scaleTo(1.0f); });
    add(ResetRotationKeys, [](KivCanvas& canvas) { canvas.resetRotation(); });
}

// Both attributes belong to the application, so every widget gets the unmerged events from here
// on, not just the canvas. Setting them again for another view changes nothing.
void MVCanvasInputHandler::keepEverySample() {
    // Qt would merge the moves and pen samples queued since the last turn into
    // the newest one, and a quick stroke would lose its corners; the tools'
    // own timing filters decide which samples to draw.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
}

// The three touches methods and inputEvent are equivalent: the event's own type decides what
// happens, not which of them was called.
void MVCanvasInputHandler::touchesBegan(QInputEvent& event) { handleEvent(view_, &event); }
void MVCanvasInputHandler::touchesMoved(QInputEvent& event) { handleEvent(view_, &event); }
void MVCanvasInputHandler::touchesEnded(QInputEvent& event) { handleEvent(view_, &event); }
bool MVCanvasInputHandler::inputEvent(QEvent& event) { return handleEvent(view_, &event); }

bool MVCanvasInputHandler::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the event from the view itself. Events the handlers decline go on to
    // the view's normal handling.
    if (watched == view_ && handleEvent(view_, event)) return true;
    return QObject::eventFilter(watched, event);
}

bool MVCanvasInputHandler::handleEvent(QWidget* view, QEvent* event) {
    if (!controller_ || !view || !event) return false;
    // Without a view so far, the event's view is adopted, but it gets neither shortcuts nor the
    // filter, which come only from setView and attachToView.
    if (!view_) view_ = view;
    // Keeps the controller on the view the event came from, whose coordinates the locations are
    // in.
    if (controller_->canvasView() != view) controller_->setCanvasView(view);
    switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return tabletEvent(static_cast<QTabletEvent&>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return mouseEvent(static_cast<QMouseEvent&>(*event));
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touchEvent(static_cast<QTouchEvent&>(*event));
    case QEvent::Wheel:
        return wheelEvent(static_cast<QWheelEvent&>(*event));
    case QEvent::NativeGesture:
        return nativeGestureEvent(static_cast<QNativeGestureEvent&>(*event));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return keyEvent(static_cast<QKeyEvent&>(*event));
    default:
        return false;
    }
}

// --- Pen and mouse -----------------------------------------------------------------------------

bool MVCanvasInputHandler::tabletEvent(QTabletEvent& event) {
    // Accepted, so that no mouse event is made from it.
    event.accept();
    const KivTouch touch = adapter_.touchForTabletEvent(event);
    switch (event.type()) {
    case QEvent::TabletPress:
        // A further press during a gesture is swallowed, so a second pen button cannot restart the
        // stroke or turn it into a pan.
        if (pointer_ != Pointer::None) return true;
        if (spaceHeld_ || event.button() == Qt::MiddleButton) {
            // pointer_ must be set before navigationDrag, which reads it to choose between zooming
            // and panning. With Space held any pen button navigates; without it the middle button
            // pans.
            pointer_ = spaceHeld_ && spaceZooms_ ? Pointer::Zoom : Pointer::Pan;
            navigationDrag(static_cast<std::uint64_t>(KivEventPhase::Began), touch.location);
        } else if (event.button() == Qt::LeftButton) {
            pointerPressed(Pointer::Tablet, touch);
        }
        return true;
    case QEvent::TabletMove:
        if (pointer_ == Pointer::Tablet) {
            pointerMoved(touch);
        } else if (pointer_ == Pointer::Pan || pointer_ == Pointer::Zoom) {
            navigationDrag(static_cast<std::uint64_t>(KivEventPhase::Moved), touch.location);
        } else if (pointer_ == Pointer::None && event.buttons() == Qt::NoButton) {
            // The pen hovering above the tablet, as the mouse without a button.
            controller_->pointerHovered(MVCanvasTouchEvent::single(PenIdentifier, touch, touch.location, false));
        }
        return true;
    default:
        // Only releases get here. Any button's release ends the pen's gesture, unlike the mouse's,
        // which checks the button.
        if (pointer_ == Pointer::Tablet) {
            pointerReleased(touch);
        } else if (pointer_ == Pointer::Pan || pointer_ == Pointer::Zoom) {
            navigationDrag(static_cast<std::uint64_t>(KivEventPhase::Ended), touch.location);
        }
        return true;
    }
}

bool MVCanvasInputHandler::mouseEvent(QMouseEvent& event) {
    // Mouse events made from touches or pen input are left alone: those came as themselves.
    const QPointingDevice* device = event.pointingDevice();
    if (device && device->type() != QInputDevice::DeviceType::Mouse) return false;
    const KivTouch touch = adapter_.touchForMouseEvent(event);
    switch (event.type()) {
    // A double click stands for the second press.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (pointer_ != Pointer::None) return true;
        // The controller is offered the double click first. If it declines, the event goes on as
        // an ordinary press, so two quick strokes both draw. With Space held it is not asked, and
        // the press navigates.
        if (event.type() == QEvent::MouseButtonDblClick && event.button() == Qt::LeftButton && !spaceHeld_ &&
            controller_->doubleTapped())
            return true;
        if (event.button() == Qt::MiddleButton || (spaceHeld_ && event.button() == Qt::LeftButton)) {
            // Only the left button can zoom. The middle button pans even when Space was pressed
            // together with Control.
            pointer_ = spaceHeld_ && spaceZooms_ && event.button() == Qt::LeftButton ? Pointer::Zoom : Pointer::Pan;
            navigationDrag(static_cast<std::uint64_t>(KivEventPhase::Began), touch.location);
            return true;
        }
        // The second press of a right double click does not match here and is declined below, so a
        // quick double press gives one rightClicked call.
        if (event.button() == Qt::RightButton && event.type() == QEvent::MouseButtonPress) {
            controller_->rightClicked(MVCanvasTouchEvent::single(MouseIdentifier, touch, touch.location, false));
            return true;
        }
        if (event.button() != Qt::LeftButton) return false;
        pointerPressed(Pointer::Mouse, touch);
        return true;
    case QEvent::MouseMove:
        if (pointer_ == Pointer::Mouse) {
            pointerMoved(touch);
            return true;
        }
        if (pointer_ == Pointer::Pan || pointer_ == Pointer::Zoom) {
            navigationDrag(static_cast<std::uint64_t>(KivEventPhase::Moved), touch.location);
            return true;
        }
        // Hovering needs every button up. Moves with a button down but no gesture, as after a
        // right click or a double click the controller took, are neither hover nor stroke.
        if (pointer_ == Pointer::None && event.buttons() == Qt::NoButton) {
            controller_->pointerHovered(MVCanvasTouchEvent::single(MouseIdentifier, touch, touch.location, false));
            return true;
        }
        return false;
    default:
        // Releasing another button during a stroke does not end it.
        if (pointer_ == Pointer::Mouse && event.button() == Qt::LeftButton) {
            pointerReleased(touch);
            return true;
        }
        // Either button ends a navigation, whichever began it: a pan begun with the middle button
        // also stops when the left one is released.
        if ((pointer_ == Pointer::Pan || pointer_ == Pointer::Zoom) &&
            (event.button() == Qt::LeftButton || event.button() == Qt::MiddleButton)) {
            navigationDrag(static_cast<std::uint64_t>(KivEventPhase::Ended), touch.location);
            return true;
        }
        return false;
    }
}

// Starts a stroke. The previous location equals the current one, so the first event carries no
// movement, and pointerLocation_ is set for the first pointerMoved to measure from.
void MVCanvasInputHandler::pointerPressed(Pointer pointer, const KivTouch& touch) {
    pointer_ = pointer;
    pointerLocation_ = touch.location;
    const quint64 identifier = pointer == Pointer::Tablet ? PenIdentifier : MouseIdentifier;
    controller_->touchesBegan(MVCanvasTouchEvent::single(identifier, touch, touch.location, false));
}

// Each move carries the location of the event before it. After a press at (10, 10), a move to (14,
// 10) reports (10, 10) as previous, and the next one, to (20, 10), reports (14, 10).
void MVCanvasInputHandler::pointerMoved(const KivTouch& touch) {
    const quint64 identifier = pointer_ == Pointer::Tablet ? PenIdentifier : MouseIdentifier;
    const CGPoint previous = pointerLocation_;
    pointerLocation_ = touch.location;
    controller_->touchesMoved(MVCanvasTouchEvent::single(identifier, touch, previous, false));
}

void MVCanvasInputHandler::pointerReleased(const KivTouch& touch) {
    // Read before pointer_ is cleared below, or a pen stroke would end under the mouse's
    // identifier and not match the one that began it.
    const quint64 identifier = pointer_ == Pointer::Tablet ? PenIdentifier : MouseIdentifier;
    const CGPoint previous = pointerLocation_;
    // Cleared before the controller is called, so anything its handler sets off already finds no
    // gesture in progress.
    pointer_ = Pointer::None;
    controller_->touchesEnded(MVCanvasTouchEvent::single(identifier, touch, previous, true));
}

// Sends one step of a pan or zoom drag; pointer_ must already be Pan or Zoom. The Began step uses
// its own location as the previous one, so pressing alone moves nothing.
void MVCanvasInputHandler::navigationDrag(std::uint64_t phase, CGPoint location) {
    auto event = KivEvent::init();
    event->setPhase(static_cast<KivEventPhase>(phase));
    event->setScreenLocation(location);
    event->setPrevScreenLocation(phase == static_cast<std::uint64_t>(KivEventPhase::Began) ? location
                                                                                           : pointerLocation_);
    pointerLocation_ = location;
    // Taken before an Ended step resets pointer_, otherwise the last step of a zoom would be sent
    // as a pan.
    const bool zoom = pointer_ == Pointer::Zoom;
    if (phase == static_cast<std::uint64_t>(KivEventPhase::Ended)) pointer_ = Pointer::None;
    if (zoom) {
        controller_->magnifyWithKivEvent(*event);
    } else {
        controller_->offsetWithKivEvent(*event);
    }
}

// --- Touch screen ------------------------------------------------------------------------------

bool MVCanvasInputHandler::touchEvent(QTouchEvent& event) {
    // Qt sends the updates and the end of a touch sequence only if its beginning was accepted.
    event.accept();
    if (!view_) return true;
    // Matched to the event's points by index, so the loop below stops at the shorter of the two
    // lists.
    const std::vector<KivTouch> converted = adapter_.touchesForTouchEvent(event);
    const QList<QEventPoint>& points = event.points();
    const bool cancelled = event.type() == QEvent::TouchCancel;
    MVCanvasTouchEvent began;
    MVCanvasTouchEvent moved;
    MVCanvasTouchEvent ended;
    const auto tracked = [this](int identifier) {
        return std::find_if(touches_.begin(), touches_.end(),
                            [identifier](const TrackedTouch& t) { return t.identifier == identifier; });
    };

    // A touch that does not move in this delivery was where it is before it.
    for (TrackedTouch& t : touches_) t.previousLocation = t.touch.location;
    for (qsizetype i = 0; i < points.size() && i < static_cast<qsizetype>(converted.size()); ++i) {
        const QEventPoint& point = points[i];
        // Placed from the screen position, which every touch event carries
        // whichever widget it was first meant for.
        KivTouch touch = converted[static_cast<std::size_t>(i)];
        touch.location = touch.preciseLocation = pointFrom(view_->mapFromGlobal(point.globalPosition()));
        const int identifier = point.id();
        auto found = tracked(identifier);
        // A cancelled sequence counts as lifting every finger, so the controller always gets an
        // end for what it saw begin.
        const QEventPoint::State state = cancelled ? QEventPoint::State::Released : point.state();
        if (state == QEventPoint::State::Pressed && found == touches_.end()) {
            touches_.push_back(TrackedTouch{identifier, touch, touch.location});
            began.touches.push_back(MVCanvasTouch{static_cast<quint64>(identifier), touch, touch.location, false});
            continue;
        }
        // A finger whose press was not seen here is ignored, so no move or end is reported without
        // a beginning.
        if (found == touches_.end()) continue;
        // Copied before the record is overwritten with the new touch, as it is both the reported
        // previous location and the test for real movement.
        const CGPoint previous = found->touch.location;
        found->previousLocation = previous;
        found->touch = touch;
        if (state == QEventPoint::State::Released) {
            ended.touches.push_back(MVCanvasTouch{static_cast<quint64>(identifier), touch, previous, true});
        } else if (state == QEventPoint::State::Updated && !(touch.location == previous)) {
            moved.touches.push_back(MVCanvasTouch{static_cast<quint64>(identifier), touch, previous, false});
        }
    }
    // A cancel event need not list the fingers that are down. Those it leaves out are ended at
    // their last known location.
    if (cancelled) {
        for (const TrackedTouch& t : touches_) {
            const bool listed = std::any_of(ended.touches.begin(), ended.touches.end(), [&t](const MVCanvasTouch& e) {
                return e.identifier == static_cast<quint64>(t.identifier);
            });
            if (!listed)
                ended.touches.push_back(
                    MVCanvasTouch{static_cast<quint64>(t.identifier), t.touch, t.touch.location, true});
        }
    }

    // Completes one delivery and sends it, unless it is empty. allTouches lists every tracked
    // finger, and those lifting are marked as ended only in the ended delivery. If finger 1 moves
    // while finger 2 lifts, the moved delivery has touches {1} and allTouches {1, 2} with both
    // still down; the ended one has touches {2} and the same two fingers, with 2 ended.
    const auto deliver = [this, &ended](MVCanvasTouchEvent& delivery,
                                        void (MVCanvasTouchController::*handler)(const MVCanvasTouchEvent&)) {
        if (delivery.touches.empty()) return;
        for (const TrackedTouch& t : touches_) {
            const bool ending = std::any_of(ended.touches.begin(), ended.touches.end(), [&t](const MVCanvasTouch& e) {
                return e.identifier == static_cast<quint64>(t.identifier);
            });
            delivery.allTouches.push_back(MVCanvasTouch{static_cast<quint64>(t.identifier), t.touch, t.previousLocation,
                                                        ending && &delivery == &ended});
        }
        // The first touch of the delivery supplies the timestamp and is the only one in the tool
        // event.
        const KivTouch& primary = delivery.touches.front().touch;
        delivery.timestamp = primary.timestamp;
        delivery.toolEvent = std::make_shared<KivTouchEvent>(KivTouchEvent{primary, {primary}, {}, {}});
        (controller_.get()->*handler)(delivery);
    };
    // Presses go first and lifts last, so a new finger is known before others move, and moves in
    // the same event are seen before a finger goes.
    deliver(began, &MVCanvasTouchController::touchesBegan);
    deliver(moved, &MVCanvasTouchController::touchesMoved);
    deliver(ended, &MVCanvasTouchController::touchesEnded);
    // Lifted fingers are dropped only now, because the deliveries above still list them in
    // allTouches.
    std::erase_if(touches_, [&ended](const TrackedTouch& t) {
        return std::any_of(ended.touches.begin(), ended.touches.end(),
                           [&t](const MVCanvasTouch& e) { return e.identifier == static_cast<quint64>(t.identifier); });
    });
    return true;
}

// --- Wheel, gestures and keys ------------------------------------------------------------------

bool MVCanvasInputHandler::wheelEvent(QWheelEvent& event) {
    event.accept();
    const CGPoint position = pointFrom(event.position());
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        const QPoint angle = event.angleDelta();
        // Uses the horizontal turn when there is no vertical one. If both are zero, nothing is
        // sent, so no empty navigation starts.
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        if (delta == 0) return true;
        // A wheel event has no matching end, so each one is a complete navigation of its own.
        controller_->startNavigation(false);
        controller_->magnifyBy(static_cast<float>(zoomFactorForWheelDelta(delta)), position);
        controller_->finishNavigation();
        return true;
    }
    CGPoint vector;
    // Devices that report pixels scroll by exactly that distance. Otherwise the angle is used, 120
    // units to a notch: 120 moves by one WheelNotchDistance, 60 by half of it.
    if (!event.pixelDelta().isNull()) {
        vector = pointFrom(QPointF(event.pixelDelta()));
    } else {
        vector = CGPoint{event.angleDelta().x() / 120.0 * WheelNotchDistance,
                         event.angleDelta().y() / 120.0 * WheelNotchDistance};
    }
    if (vector == CGPointZero) return true;
    controller_->startNavigation(false);
    controller_->offsetBy(vector);
    controller_->finishNavigation();
    return true;
}

bool MVCanvasInputHandler::nativeGestureEvent(QNativeGestureEvent& event) {
    const CGPoint position = pointFrom(event.position());
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        // nativeGesture_ pairs the calls: a repeated begin does not start a second navigation, and
        // an end without a begin finishes none.
        if (!nativeGesture_) controller_->startNavigation(true);
        nativeGesture_ = true;
        break;
    case Qt::EndNativeGesture:
        if (nativeGesture_) controller_->finishNavigation();
        nativeGesture_ = false;
        break;
    case Qt::ZoomNativeGesture:
        // The event's value is the change in scale since the last event, so 0.05 becomes a factor
        // of 1.05 and 0 leaves the zoom alone.
        controller_->magnifyBy(static_cast<float>(1.0 + event.value()), position);
        break;
    case Qt::RotateNativeGesture:
        // Qt gives the rotation in degrees and the controller is passed radians: 90 becomes about
        // 1.571.
        controller_->rotateBy(static_cast<float>(event.value() * std::numbers::pi / 180.0), position);
        break;
    case Qt::PanNativeGesture:
        controller_->offsetBy(pointFrom(event.delta()));
        break;
    default:
        return false;
    }
    event.accept();
    return true;
}

// Keeps the modifier and Space state that later presses depend on. A modifier key on its own is
// reported to the controller but not consumed, so the view still gets it.
bool MVCanvasInputHandler::keyEvent(QKeyEvent& event) {
    const bool press = event.type() == QEvent::KeyPress;
    // A modifier key's own event may report the state before it.
    std::int64_t flags = KivModifierKeys::flagsFromQtModifiers(event.modifiers());
    // The key's own flag is forced to its new state: pressing Shift adds Shift even if the event
    // does not list it yet, and releasing it removes Shift even if the event still does.
    if (const std::int64_t own = flagForKey(event.key())) flags = press ? (flags | own) : (flags & ~own);
    // Reports only real changes, so auto-repeat and ordinary keys do not send the same flags
    // again.
    if (flags != modifierFlags_) {
        modifierFlags_ = flags;
        controller_->flagsChanged(flags);
    }

    if (event.key() == Qt::Key_Space) {
        // Holding Space repeats the key, and the repeats may include releases. Skipping them keeps
        // spaceHeld_ steady until the real release.
        if (!event.isAutoRepeat()) {
            spaceHeld_ = press;
            // Panning or zooming is settled as Space goes down; pressing or releasing Control
            // afterwards does not change it.
            if (press) spaceZooms_ = event.modifiers().testFlag(Qt::ControlModifier);
        }
        return true;
    }
    // Auto-repeat is not filtered here, so holding the keys keeps undoing or redoing.
    if (press && event.key() == Qt::Key_Z && event.modifiers().testFlag(Qt::ControlModifier)) {
        if (event.modifiers().testFlag(Qt::ShiftModifier)) {
            controller_->delegate()->redoFromGesture();
        } else {
            controller_->delegate()->undoFromGesture();
        }
        return true;
    }
    return false;
}
