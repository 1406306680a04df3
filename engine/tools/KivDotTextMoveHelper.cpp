/*
 * Narrows the dot's round touch area to its upper half, y growing downwards on screen.
 */
#include "engine/tools/KivDotTextMoveHelper.h"

KivDotTextMoveHelper::KivDotTextMoveHelper() : KivDotHelper(QStringLiteral("HelperTextMoveDot")) {
    setTouchRadius(56.0f);
}

bool KivDotTextMoveHelper::isTouchedAtScreenLocation(CGPoint location) const {
    return location.y <= locationInViewSpace().y && KivDotHelper::isTouchedAtScreenLocation(location);
}
