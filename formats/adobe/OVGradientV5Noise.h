#pragma once

#include "formats/adobe/OVGradientV5.h"

#include <QVariantList>

// A noise version 5 gradient: the parameters its colours are drawn from.
class OVGradientV5Noise : public OVGradientV5 {
public:
    OVGradientV5Noise() { type = Noise; }

    bool shouldAddTransparency = false;
    bool isVectorColor = false;
    uint16_t colorModel = 0;
    uint64_t randomSeed = 0;
    QVariantList minimumValues;
    QVariantList maximumValues;

    QVariantMap toDictionary() const override;
};
