#pragma once

#include "engine/tools/KivDotHelper.h"

// The width handle of a text box: only the right half of its disc (touch x at
// least the centre's) takes a touch, within a radius of 56 points.
class KivDotTextWidthHelper : public KivDotHelper {
public:
    KivDotTextWidthHelper();
    bool isTouchedAtScreenLocation(CGPoint location) const override;
};
