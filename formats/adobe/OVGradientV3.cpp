/*
 * Adds the stop lists to the common gradient dictionary. The conversion of stops is a static
 * method, so that solid version 5 gradients can share it.
 */
#include "formats/adobe/OVGradientV3.h"

#include <QVariantList>

QVariantMap OVGradientV3::toDictionary() const {
    QVariantMap dictionary = OVGradient::toDictionary();
    insertStops(dictionary, colorStops, transparencyStops);
    return dictionary;
}

void OVGradientV3::insertStops(QVariantMap& dictionary, const QList<OVColorStop>& colorStops,
                               const QList<OVTransparencyStop>& transparencyStops) {
    QVariantList colours;
    for (const OVColorStop& stop : colorStops) colours.append(stop.toDictionary());
    QVariantList opacities;
    for (const OVTransparencyStop& stop : transparencyStops) opacities.append(stop.toDictionary());
    // Both keys are written even when a list is empty, and stops keep their order.
    dictionary.insert(QStringLiteral("colorStops"), colours);
    dictionary.insert(QStringLiteral("transparencyStops"), opacities);
}
