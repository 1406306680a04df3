#pragma once

#include "formats/adobe/OVColorStop.h"
#include "formats/adobe/OVGradientV5.h"
#include "formats/adobe/OVTransparencyStop.h"

#include <QList>

// A solid version 5 gradient: colour and transparency stops.
class OVGradientV5Solid : public OVGradientV5 {
public:
    QList<OVColorStop> colorStops;
    QList<OVTransparencyStop> transparencyStops;

    QVariantMap toDictionary() const override;
};
