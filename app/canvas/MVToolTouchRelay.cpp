/*
 * Turns canvas touches into tool events and drives a tool through begin, move, end, revoke and
 * long tap. A gesture follows one touch: touchesBegan stores its identifier, and moves and ends of
 * other touches are ignored. previous_ marks a gesture as running and gives the next sample its
 * earlier position, pressure and time, so it is replaced or cleared only after sample has read it.
 */
#include "app/canvas/MVToolTouchRelay.h"

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivTool.h"

#include <algorithm>

namespace {

std::size_t touchesDown(const MVCanvasTouchEvent& event) {
    return static_cast<std::size_t>(std::count_if(event.allTouches.begin(), event.allTouches.end(),
                                                  [](const MVCanvasTouch& t) { return !t.ended; }));
}

}  // namespace

const MVCanvasTouch* MVToolTouchRelay::gestureTouch(const MVCanvasTouchEvent& event) const {
    if (!previous_) return nullptr;
    for (const MVCanvasTouch& touch : event.touches) {
        if (touch.identifier == touchIdentifier_) return &touch;
    }
    return nullptr;
}

std::shared_ptr<KivEvent> MVToolTouchRelay::sample(const MVCanvasTouch& touch, const MVCanvasTouchEvent& event,
                                                   QObject* view, double time, std::optional<CGPoint> location) const {
    auto toolEvent = event.toolEvent;
    if (!toolEvent) toolEvent = std::make_shared<KivTouchEvent>(KivTouchEvent{touch.touch, {touch.touch}, {}, {}});
    auto result = KivEvent::eventForTouch(touch.touch, toolEvent, view, CGPointZero, location);
    // A time of 0 or less, such as the -1 from touchesEnded, keeps the time eventForTouch gave.
    if (time > 0.0) {
        result->setTime(time);
        result->setPrevTime(time);
    }
    if (previous_) {
        result->setPrevScreenLocation(previous_->screenLocation());
        result->setPrevSnappedLocation(previous_->snappedLocation());
        result->setPrevPressure(previous_->pressure());
        result->setPrevTime(previous_->time());
    } else {
        // A first sample is its own predecessor, so the tool sees no jump in snapped position or
        // pressure.
        result->setPrevSnappedLocation(result->snappedLocation());
        result->setPrevPressure(result->pressure());
    }
    return result;
}

void MVToolTouchRelay::touchesBegan(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view, double time,
                                    std::optional<CGPoint> location) {
    // A further touch while a gesture runs leaves that gesture to go on.
    const MVCanvasTouch* touch = event.primary();
    if (!touch || touchesDown(event) > 1) return;
    auto began = sample(*touch, event, view, time, location);
    began->setPhase(KivEventPhase::Began);
    KivEvent::resetPredicting();
    touchIdentifier_ = touch->identifier;
    previous_ = began;
    tool.beginWithEvent(began);
}

void MVToolTouchRelay::touchesMoved(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view, double time,
                                    std::optional<CGPoint> location) {
    const MVCanvasTouch* touch = gestureTouch(event);
    if (!touch) return;
    auto moved = sample(*touch, event, view, time, location);
    moved->setPhase(KivEventPhase::Moved);
    // A move given an explicit location is marked as not the last of its group; one placed by the
    // touch itself is the last.
    moved->setLastInGroup(!location.has_value());
    previous_ = moved;
    tool.moveWithEvent(moved);
}

void MVToolTouchRelay::touchesEnded(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view) {
    const MVCanvasTouch* touch = gestureTouch(event);
    if (!touch) return;
    auto ended = sample(*touch, event, view, -1.0, std::nullopt);
    ended->setPhase(KivEventPhase::Ended);
    // Cleared before the tool is called, so a call back into the relay from the tool finds no
    // gesture running.
    previous_.reset();
    tool.endWithEvent(ended);
}

void MVToolTouchRelay::touchesRevoke(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view,
                                     bool endToolGesture) {
    (void)event;
    (void)view;
    if (!previous_) return;
    // Reuses the last event object instead of a new sample, so revoking needs no touch; its phase
    // changes for any other holder too. With endToolGesture false, previous_ stays and later moves
    // go on.
    auto revoked = previous_;
    revoked->setPhase(KivEventPhase::Ended);
    if (endToolGesture) previous_.reset();
    tool.revokeWithEvent(revoked);
}

void MVToolTouchRelay::touchesLongTap(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view) {
    const MVCanvasTouch* touch = event.primary();
    if (!touch) return;
    // previous_ and the identifier stay as they are, so a long tap neither starts nor ends a
    // gesture here.
    auto tap = sample(*touch, event, view, -1.0, std::nullopt);
    tap->setPhase(KivEventPhase::Began);
    tool.longTapBeginWithEvent(tap);
}
