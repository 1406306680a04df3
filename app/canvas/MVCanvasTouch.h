#pragma once

#include "engine/tools/KivTouch.h"

#include "platform/CGPoint.h"

#include <QtGlobal>

// One finger, stylus or pointer on the canvas as one delivery saw it.
struct MVCanvasTouch {
    // Stays the same from the touch's press to its release.
    quint64 identifier = 0;
    KivTouch touch;
    // Where the touch was at the delivery before, in the canvas view's points.
    CGPoint previousLocation;
    // Lifted or cancelled in this delivery or before.
    bool ended = false;

    CGPoint location() const { return touch.location; }
};
