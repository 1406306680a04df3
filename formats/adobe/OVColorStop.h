#pragma once

#include <QVariant>
#include <QVariantMap>

#include <array>
#include <cstdint>

// One colour stop of a gradient: where it sits, its midpoint, its colour model
// and stop type, and its components w, x, y, z. A component the stop does not
// have is an invalid QVariant and is left out of the dictionary: version 3
// stops have all four (0 to 255), version 5 stops those of their model, as
// numbers or unit dictionaries, and none when the stop takes its colour from
// elsewhere (a type other than 0).
class OVColorStop {
public:
    uint32_t offset = 0;
    uint32_t midPoint = 0;
    uint16_t colorModel = 0;
    uint64_t type = 0;
    std::array<QVariant, 4> coordinates;

    QVariantMap toDictionary() const;
};
