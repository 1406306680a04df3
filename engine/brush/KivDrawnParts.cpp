#include "engine/brush/KivDrawnParts.h"

#include <vector>

void KivDrawnParts::start() {
    parts_.clear();
    known_ = true;
}

void KivDrawnParts::forget() {
    parts_.clear();
    known_ = false;
}

void KivDrawnParts::note(CGRect tile, CGRect drawn) {
    if (!known_) return;
    // A pixel more on each side: a dab's rectangle rounded outward by its draw
    // stays inside.
    const CGRect part = CGRectIntersection(CGRectInset(CGRectIntegral(drawn), -1, -1), tile);
    if (CGRectIsNull(part) || CGRectIsEmpty(part)) return;
    for (Part& each : parts_)
        if (CGRectEqualToRect(each.tile, tile)) {
            each.drawn = CGRectUnion(each.drawn, part);
            return;
        }
    parts_.push_back({tile, part});
}

void KivDrawnParts::emptied(CGRect tile) {
    std::erase_if(parts_, [&](const Part& each) { return CGRectEqualToRect(each.tile, tile); });
}

CGRect KivDrawnParts::pixelsIn(CGRect tile) const {
    CGRect found = CGRectNull;
    for (const Part& each : parts_) {
        const CGRect part = CGRectIntersection(each.drawn, tile);
        if (!CGRectIsNull(part) && !CGRectIsEmpty(part)) found = CGRectUnion(found, part);
    }
    if (CGRectIsNull(found)) return found;
    return CGRectIntegral(CGRectOffset(found, -tile.origin.x, -tile.origin.y));
}
