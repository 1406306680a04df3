#pragma once

#include "formats/psd/OVChannelRows.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// Unpacks channels into interleaved pixels: sample x of row y of plane i goes
// to byte (y · rowLength + x) · n + i of the result (n planes). Bands of rows
// are unpacked and interleaved on the worker pool at once, each row through
// scratch rows that stay in the cache, so no channel is ever unpacked whole.
class OVChannelInterleaver {
public:
    // One plane of the pixels: rows firstRow… of `channel`, or zeros without one.
    struct Plane {
        const OVChannelRows* channel = nullptr;
        uint32_t firstRow = 0;
    };
    // The rows one task of the pool unpacks.
    static constexpr uint32_t RowsPerBand = 32;

    // rows × rowLength pixels of planes.size() samples into `pixels`, resized to fit.
    static void interleave(const std::vector<Plane>& planes, uint32_t rows, uint32_t rowLength, QByteArray& pixels);
    // Makes `buffer` `size` bytes of undefined content, keeping its memory when
    // nothing else shares it and it is neither too small nor more than twice too large.
    static void reuse(QByteArray& buffer, qsizetype size);
};
