#pragma once

#include "formats/adobe/OVColorStop.h"
#include "formats/adobe/OVGradient.h"
#include "formats/adobe/OVTransparencyStop.h"

#include <QList>

// A gradient of a version 3 file: colour and transparency stops, no form or smoothness.
class OVGradientV3 : public OVGradient {
public:
    QList<OVColorStop> colorStops;
    QList<OVTransparencyStop> transparencyStops;

    uint16_t version() const override { return 3; }
    QVariantMap toDictionary() const override;
    // "colorStops" and "transparencyStops" as lists of stop dictionaries.
    static void insertStops(QVariantMap& dictionary, const QList<OVColorStop>& colorStops,
                            const QList<OVTransparencyStop>& transparencyStops);
};
