/*
 * Draws a dot handle and tests touches by distance to its centre, both in view space.
 */
#include "engine/tools/KivDotHelper.h"

KivDotHelper::KivDotHelper() : KivImageHelper(QStringLiteral("HelperWhiteDot")) {}

KivDotHelper::KivDotHelper(const QString& imageName) : KivImageHelper(imageName) {}

bool KivDotHelper::isTouchedAtScreenLocation(CGPoint location) const {
    return touchDistance(location, locationInViewSpace()) < touchRadius();
}
