#pragma once

#include <QByteArray>

#include <cstdint>

class QIODevice;

// Packs channel rows the way PSD files store them (PackBits, one row at a
// time). The size predictions follow exactly the packing, so a row table
// computed first matches the bytes written afterwards. Row lengths stay below
// 65536 (PSD sides are at most 30000 pixels).
class OVHorizontalLineRLEEncoder {
public:
    // Packs every row of `rowLength` bytes of the data into the stream; no counts.
    static void writeData(const QByteArray& data, QIODevice& stream, uint32_t numberOfRows, uint32_t rowLength);
    // Packs one row and appends its packets to `out`.
    static void compressRow(const uint8_t* row, uint16_t lineSize, QByteArray& out);
    // The packed size of every row; with a buffer of 2 bytes per row the sizes
    // are stored there big-endian. Returns the sum of the sizes.
    static uint32_t calculateRowLengths(uint8_t* buffer, const QByteArray& data, uint32_t numberOfRows,
                                        uint32_t rowLength);
    static uint16_t calculateRowLengthForRowData(const uint8_t* row, uint16_t rowDataLength);
};
