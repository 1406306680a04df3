/*
 * Unpacks PackBits rows, or checks them without writing anything. decodeRows walks the row table
 * and gives each row's packets to decodeRow, which tolerates damage; rowIsWhole applies the same
 * packet rules strictly. A header of 0 to 127 copies the next header + 1 bytes, −1 to −127 repeats
 * the next byte 1 − header times, and −128 does nothing.
 */
#include "formats/psd/OVHorizontalLineRLEDecoder.h"

#include <algorithm>
#include <cstring>

uint64_t OVHorizontalLineRLEDecoder::packedSizeOfTable(const uint8_t* table, uint32_t numberOfRows) {
    uint64_t sum = 0;
    // Each entry is two bytes, high byte first: 0x01 0x02 adds 258.
    for (uint32_t i = 0; i < numberOfRows; ++i) sum += (uint32_t(table[2 * i]) << 8) | table[2 * i + 1];
    return sum;
}

bool OVHorizontalLineRLEDecoder::rowIsWhole(const uint8_t* packed, uint32_t packedLength, uint32_t rowLength) {
    uint64_t used = 0;
    uint64_t produced = 0;
    while (used < packedLength) {
        const auto header = int8_t(packed[used++]);
        if (header >= 0) {
            produced += uint32_t(header) + 1;
            used += uint32_t(header) + 1;
        } else if (header != -128) {
            produced += uint32_t(1 - header);
            used += 1;
        }
        if (produced > rowLength) return false;
    }
    // A packet cut by the end of the bytes leaves `used` beyond packedLength: a lone header of 4
    // gives used = 1 + 5 = 6 against a length of 1, so the row is not whole.
    return used == packedLength && produced == rowLength;
}

uint32_t OVHorizontalLineRLEDecoder::decodeRow(const uint8_t* packed, uint32_t packedLength, uint8_t* out,
                                               uint32_t outLength) {
    uint32_t used = 0;
    uint32_t produced = 0;
    while (used < packedLength && produced < outLength) {
        const auto header = int8_t(packed[used++]);
        if (header >= 0) {
            const uint32_t count = std::min<uint32_t>(uint32_t(header) + 1, packedLength - used);
            // `count` is what the packet takes from the input and `kept` what still fits in the
            // row, so the copy stays inside both buffers.
            const uint32_t kept = std::min(count, outLength - produced);
            std::memcpy(out + produced, packed + used, kept);
            produced += kept;
            used += count;
        } else if (header != -128) {
            if (used >= packedLength) break;  // a run whose byte is missing
            const uint32_t count = std::min<uint32_t>(uint32_t(1 - header), outLength - produced);
            std::memset(out + produced, packed[used++], count);
            produced += count;
        }
    }
    return produced;
}

QByteArray OVHorizontalLineRLEDecoder::decodeRows(const uint8_t* table, const uint8_t* packed, uint64_t packedSize,
                                                  uint32_t numberOfRows, uint32_t rowLength) {
    QByteArray result(qsizetype(uint64_t(numberOfRows) * rowLength), '\0');
    auto* out = reinterpret_cast<uint8_t*>(result.data());
    uint64_t offset = 0;
    for (uint32_t i = 0; i < numberOfRows; ++i) {
        const uint32_t count = (uint32_t(table[2 * i]) << 8) | table[2 * i + 1];
        // The inner minimum stops the subtraction from wrapping when the table promises more than
        // there is: with offset 120 and packedSize 100, nothing is available and the row stays
        // zero.
        const uint32_t available = uint32_t(std::min<uint64_t>(count, packedSize - std::min(offset, packedSize)));
        if (available > 0) decodeRow(packed + offset, available, out + uint64_t(i) * rowLength, rowLength);
        // Advances by the table's size, not by what decodeRow used, so the next row starts in its
        // place even after a damaged one.
        offset += count;
    }
    return result;
}
