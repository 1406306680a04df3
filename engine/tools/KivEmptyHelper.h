#pragma once

#include "engine/tools/KivImageHelper.h"

// An invisible probe: tools place it to learn the snapped location and the
// snapping distance of a point. It is never touched and never movable.
class KivEmptyHelper : public KivImageHelper {
public:
    KivEmptyHelper();
    bool movable() const override { return false; }
    bool isTouchedAtScreenLocation(CGPoint location) const override {
        (void)location;
        return false;
    }
};
