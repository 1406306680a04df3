/*
 * Formats a stop's position and midpoint as text, six decimals each.
 */
#include "engine/presets/KivGradientStop.h"

QString KivGradientStop::description() const {
    return QString::asprintf("KivGradientStop pos: %f mid: %f", double(position()), double(midPoint()));
}
