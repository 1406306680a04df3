/*
 * Narrows the dot's round touch area to the half at and right of its centre.
 */
#include "engine/tools/KivDotTextWidthHelper.h"

KivDotTextWidthHelper::KivDotTextWidthHelper() : KivDotHelper(QStringLiteral("HelperTextWidthDot")) {
    setTouchRadius(56.0f);
}

bool KivDotTextWidthHelper::isTouchedAtScreenLocation(CGPoint location) const {
    return location.x >= locationInViewSpace().x && KivDotHelper::isTouchedAtScreenLocation(location);
}
