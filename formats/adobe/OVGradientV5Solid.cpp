/*
 * Joins the version 5 keys with stop lists in the same form as version 3.
 */
#include "formats/adobe/OVGradientV5Solid.h"

#include "formats/adobe/OVGradientV3.h"

QVariantMap OVGradientV5Solid::toDictionary() const {
    QVariantMap dictionary = OVGradientV5::toDictionary();
    OVGradientV3::insertStops(dictionary, colorStops, transparencyStops);
    return dictionary;
}
