#pragma once

#include <QByteArray>

#include <cstdint>

// One decoded plane of a pattern or brush tip: its rows, top to bottom, and
// its bits per component.
struct OVImageChannel {
    QByteArray data;
    uint16_t depth = 8;
};
