#pragma once

#include "engine/tools/KivDotHelper.h"

// The move handle of a text box: only the upper half of its disc (touch y at
// most the centre's) takes a touch, within a radius of 56 points.
class KivDotTextMoveHelper : public KivDotHelper {
public:
    KivDotTextMoveHelper();
    bool isTouchedAtScreenLocation(CGPoint location) const override;
};
