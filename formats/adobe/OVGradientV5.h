#pragma once

#include "formats/adobe/OVGradient.h"

// A gradient of a version 5 file: its form (0 solid, 1 noise) and smoothness.
class OVGradientV5 : public OVGradient {
public:
    static constexpr uint64_t Solid = 0;
    static constexpr uint64_t Noise = 1;

    uint64_t type = Solid;
    uint64_t smoothness = 0;

    uint16_t version() const override { return 5; }
    QVariantMap toDictionary() const override;
};
