#pragma once

#include "platform/CGPoint.h"

#include <cstdint>

// What makes a touch: a finger on the screen, a pointer moved indirectly (a
// touch pad or a mouse), or a stylus.
enum class KivTouchType : int {
    Direct = 0,
    Indirect = 1,
    Stylus = 2,
};

// One touch or stylus sample as the input device reported it, in the points of
// the view that received it and in media-clock seconds. The input adapter makes
// them from Qt's events; tests make them directly.
struct KivTouch {
    // The same number for every sample of one finger or pen from its touch-down
    // to its lift, so that a gesture recognises its own touch among others.
    std::uint64_t identifier = 0;
    KivTouchType type = KivTouchType::Direct;
    double timestamp = 0.0;
    // Where the sample lies in the view, as reported and at full precision.
    CGPoint location;
    CGPoint preciseLocation;
    // The force and the greatest force the device reports (0 when it has none).
    double force = 0.0;
    double maximumPossibleForce = 0.0;
    // The device measures force (a finger's force then maps to pressure).
    bool forceAvailable = false;
    // A stylus's angle to the surface, π/2 upright, and the unit vector in the
    // view of the direction its barrel leans to.
    double altitudeAngle = 1.5707963267948966;
    CGPoint azimuthUnitVector{1.0, 0.0};
    // A finger's contact radius in points.
    double majorRadius = 0.0;
};
