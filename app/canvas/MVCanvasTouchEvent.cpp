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
