/*
 * Formats an opacity stop's position, midpoint and opacity as one text line.
 */
#include "engine/presets/KivGradientOpacityStop.h"

QString KivGradientOpacityStop::description() const {
    return QString::asprintf("KivGradientOpacityStop pos: %f mid: %f opacity: %f", double(position()),
                             double(midPoint()), opacity_);
}
