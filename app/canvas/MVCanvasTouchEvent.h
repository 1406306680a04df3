#pragma once

#include "app/canvas/MVCanvasTouch.h"
#include "engine/tools/KivTouchEvent.h"

#include <QtGlobal>

#include <memory>
#include <vector>

// One delivery of touch input to the canvas: the touches that began, moved or
// ended in it, and every touch on the canvas at that moment in the order they
// went down. `toolEvent` carries the primary touch with its coalesced samples
// for the tool.
struct MVCanvasTouchEvent {
    std::vector<MVCanvasTouch> touches;
    std::vector<MVCanvasTouch> allTouches;
    double timestamp = 0.0;
    std::shared_ptr<const KivTouchEvent> toolEvent;

    // The touch the delivery is about (the first that changed).
    const MVCanvasTouch* primary() const { return touches.empty() ? nullptr : &touches.front(); }
    // The delivery as a tool's touch pipeline takes it: the touches that
    // changed, and the input event with the primary touch's samples and every
    // touch on the canvas, each touch carrying the identifier of its finger or pen.
    std::vector<KivTouch> toolTouches() const;
    std::shared_ptr<const KivTouchEvent> toolTouchEvent() const;
    // A delivery of one touch alone.
    static MVCanvasTouchEvent single(quint64 identifier, const KivTouch& touch, CGPoint previousLocation, bool ended);
};
