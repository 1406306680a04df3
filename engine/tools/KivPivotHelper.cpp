/*
 * Hit-tests the pivot dot in view space; a touch at exactly touchRadius misses.
 */
#include "engine/tools/KivPivotHelper.h"

KivPivotHelper::KivPivotHelper() : KivImageHelper(QStringLiteral("HelperPivotDot")) {}

bool KivPivotHelper::isTouchedAtScreenLocation(CGPoint location) const {
    return touchDistance(location, locationInViewSpace()) < touchRadius();
}
