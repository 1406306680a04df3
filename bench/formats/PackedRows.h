#pragma once

#include "formats/psd/OVHorizontalLineRLEEncoder.h"

#include <QByteArray>

#include <cstdint>

// Helpers of the format benchmarks' files: big-endian numbers and a plane
// packed as PSD-style PackBits rows behind their row table.
namespace benchformats {

inline void put16(QByteArray& out, uint32_t v) {
    out.append(char((v >> 8) & 0xff));
    out.append(char(v & 0xff));
}

inline void put32(QByteArray& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

inline QByteArray packedRows(const QByteArray& plane, uint32_t rows, uint32_t rowLength) {
    QByteArray table(qsizetype(2 * rows), '\0');
    (void)OVHorizontalLineRLEEncoder::calculateRowLengths(reinterpret_cast<uint8_t*>(table.data()), plane, rows,
                                                          rowLength);
    QByteArray packed;
    for (uint32_t y = 0; y < rows; ++y)
        OVHorizontalLineRLEEncoder::compressRow(reinterpret_cast<const uint8_t*>(plane.constData()) + y * rowLength,
                                                uint16_t(rowLength), packed);
    return table + packed;
}

}  // namespace benchformats
