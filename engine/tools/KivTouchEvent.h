#pragma once

#include "engine/tools/KivTouch.h"

#include <vector>

// The input event a sample came with: the touch itself with the samples the
// device coalesced into it and the continuation it predicts, each in order.
// Samples keep it so that a later step can still look at them.
struct KivTouchEvent {
    KivTouch touch;
    std::vector<KivTouch> coalescedTouches;
    std::vector<KivTouch> predictedTouches;
};
