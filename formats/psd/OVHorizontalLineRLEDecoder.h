#pragma once

#include <QByteArray>

#include <cstdint>

// Unpacks PackBits rows of a PSD channel: a table of the packed size of every
// row (16 bits each, big-endian), then the packets of every row. Each row
// fills exactly its `rowLength` bytes of the result: what a damaged row
// produces beyond them is dropped and what it lacks stays zero, so one bad row
// never shifts the rows after it. Nothing outside the given bytes is read.
class OVHorizontalLineRLEDecoder {
public:
    // The sum of the row table of `numberOfRows` rows.
    static uint64_t packedSizeOfTable(const uint8_t* table, uint32_t numberOfRows);
    // `numberOfRows` × `rowLength` bytes from the table and the packed bytes
    // that follow it (`packedSize` of them, the table's sum at most).
    static QByteArray decodeRows(const uint8_t* table, const uint8_t* packed, uint64_t packedSize,
                                 uint32_t numberOfRows, uint32_t rowLength);
    // Whether the packets fill exactly `rowLength` bytes and end exactly at
    // `packedLength`: no packet runs past the row or past the bytes, and the row is not short.
    static bool rowIsWhole(const uint8_t* packed, uint32_t packedLength, uint32_t rowLength);
    // One row's packets into `out` (room for `outLength` bytes); the bytes produced.
    static uint32_t decodeRow(const uint8_t* packed, uint32_t packedLength, uint8_t* out, uint32_t outLength);
};
