/*
 * Builds a delivery from a single touch and turns deliveries into the two forms a tool takes: the
 * list of changed touches and one input event. Both conversions stamp each touch with the
 * identifier held beside it in MVCanvasTouch, replacing the one inside the KivTouch, so a tool can
 * follow a finger from one delivery to the next.
 */
#include "app/canvas/MVCanvasTouchEvent.h"

MVCanvasTouchEvent MVCanvasTouchEvent::single(quint64 identifier, const KivTouch& touch, CGPoint previousLocation,
                                              bool ended) {
    MVCanvasTouchEvent event;
    event.touches.push_back(MVCanvasTouch{identifier, touch, previousLocation, ended});
    event.allTouches = event.touches;
    event.timestamp = touch.timestamp;
    event.toolEvent = std::make_shared<KivTouchEvent>(KivTouchEvent{touch, {touch}, {}, {}});
    return event;
}

std::vector<KivTouch> MVCanvasTouchEvent::toolTouches() const {
    std::vector<KivTouch> result;
    result.reserve(touches.size());
    for (const MVCanvasTouch& t : touches) {
        result.push_back(t.touch);
        result.back().identifier = t.identifier;
    }
    return result;
}

std::shared_ptr<const KivTouchEvent> MVCanvasTouchEvent::toolTouchEvent() const {
    const MVCanvasTouch* first = primary();
    if (!first) return nullptr;
    // Works on a copy, because toolEvent points to a const event that others may share. Without
    // one, an event is built from the first changed touch.
    KivTouchEvent event = toolEvent ? *toolEvent : KivTouchEvent{first->touch, {first->touch}, {}, {}};
    const auto identify = [](std::vector<KivTouch>& samples, quint64 identifier) {
        for (KivTouch& sample : samples) sample.identifier = identifier;
    };
    event.touch.identifier = first->identifier;
    identify(event.coalescedTouches, first->identifier);
    identify(event.predictedTouches, first->identifier);
    event.allTouches.clear();
    for (const MVCanvasTouch& t : allTouches) {
        event.allTouches.push_back(t.touch);
        event.allTouches.back().identifier = t.identifier;
    }
    return std::make_shared<const KivTouchEvent>(std::move(event));
}
