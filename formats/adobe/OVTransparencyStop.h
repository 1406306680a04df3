#pragma once

#include <QVariantMap>

#include <cstdint>

// One opacity stop of a gradient: where it sits, its midpoint and its opacity in percent.
class OVTransparencyStop {
public:
    uint32_t offset = 0;
    uint32_t midPoint = 0;
    uint16_t opacity = 0;

    QVariantMap toDictionary() const;
};
