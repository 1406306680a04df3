#pragma once

#include "engine/tools/KivTouch.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// The input event a sample came with: the touch itself with the samples the
// device coalesced into it and the continuation it predicts, each in order, and
// every touch down at that moment. Samples keep it so that a later step can
// still look at them.
struct KivTouchEvent {
    KivTouch touch;
    std::vector<KivTouch> coalescedTouches;
    std::vector<KivTouch> predictedTouches;
    // Every touch on the surface, `touch` among them; empty means `touch` alone.
    std::vector<KivTouch> allTouches;

    std::size_t allTouchesCount() const { return std::max<std::size_t>(allTouches.size(), 1); }

    // The samples the event holds of `other` (matched by identifier), oldest
    // first: the coalesced samples of the event's own touch (the touch itself
    // when the device coalesced nothing), the one sample of another touch down,
    // nothing for a touch the event does not know.
    std::vector<KivTouch> coalescedTouchesForTouch(const KivTouch& other) const {
        if (other.identifier == touch.identifier)
            return coalescedTouches.empty() ? std::vector<KivTouch>{touch} : coalescedTouches;
        for (const KivTouch& down : allTouches)
            if (down.identifier == other.identifier) return {down};
        return {};
    }
};
