/*
 * Splits rows into PackBits runs and literals. A single walk, packRow, decides the packets and
 * calls a handler for each: compressRow's handler appends the bytes, while the one for the sizes
 * only counts them. A change to the packing therefore belongs in packRow, where it reaches both
 * the sizes and the written data.
 */
#include "formats/psd/OVHorizontalLineRLEEncoder.h"

#include <QIODevice>

namespace {

// Walks the packets of one row: `packet(header, first byte, count of literal bytes or 1 for a run)`.
template <class Packet>
void packRow(const uint8_t* row, uint32_t length, Packet&& packet) {
    uint32_t p = 0;
    while (p < length) {
        const uint32_t r = length - p;
        // Counts the bytes after the first that equal it, so k + 1 bytes are alike. The test on r
        // − k keeps the compared byte inside the row.
        uint32_t k = 0;
        while (k < 128 && r - k >= 2 && row[p + k + 1] == row[p]) ++k;
        if (k == 128) {
            // 0x81 is −127 as a signed byte, which unpacks to 128 copies, the longest run.
            packet(uint8_t(0x81), row + p, 1u);
            p += 128;
        } else if (k >= 2) {
            // Packs k of the k + 1 equal bytes and leaves the last to the next packet. Five equal
            // bytes give k = 4 and header −3, which unpacks to 4 bytes; the fifth starts anew.
            packet(uint8_t(1 - int(k)), row + p, 1u);
            p += k;
        } else {
            // A literal ends where three equal bytes begin a run.
            uint32_t j = k;
            // Stops one byte short of the row's end, so the last byte gets a packet of its own
            // through the r == 1 case below: 1 2 3 becomes a literal of 1 2 and a literal of 3. At
            // 128 bytes the literal is full, with header 127.
            while (j + 1 < r) {
                if (j + 2 < r && row[p + j] == row[p + j + 1] && row[p + j + 1] == row[p + j + 2]) break;
                if (++j == 128) break;
            }
            const uint32_t literal = r == 1 ? 1 : j;
            packet(uint8_t(literal - 1), row + p, literal);
            p += literal;
        }
    }
}

}  // namespace

void OVHorizontalLineRLEEncoder::compressRow(const uint8_t* row, uint16_t lineSize, QByteArray& out) {
    packRow(row, lineSize, [&out](uint8_t header, const uint8_t* bytes, uint32_t count) {
        out.append(char(header));
        out.append(reinterpret_cast<const char*>(bytes), qsizetype(count));
    });
}

uint16_t OVHorizontalLineRLEEncoder::calculateRowLengthForRowData(const uint8_t* row, uint16_t rowDataLength) {
    uint32_t size = 0;
    packRow(row, rowDataLength, [&size](uint8_t, const uint8_t*, uint32_t count) { size += 1 + count; });
    return uint16_t(size);
}

uint32_t OVHorizontalLineRLEEncoder::calculateRowLengths(uint8_t* buffer, const QByteArray& data,
                                                          uint32_t numberOfRows, uint32_t rowLength) {
    uint32_t sum = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    // Rows that the data does not hold in full are left out, and their table entries are not
    // written: 10 bytes with a rowLength of 4 give two rows, whatever numberOfRows says. writeData
    // stops by the same condition, so both cover the same rows.
    for (uint32_t i = 0; i < numberOfRows && uint64_t(i + 1) * rowLength <= uint64_t(data.size()); ++i) {
        const uint16_t size = calculateRowLengthForRowData(bytes + uint64_t(i) * rowLength, uint16_t(rowLength));
        if (buffer) {
            buffer[2 * i] = uint8_t(size >> 8);
            buffer[2 * i + 1] = uint8_t(size & 0xff);
        }
        sum += size;
    }
    return sum;
}

void OVHorizontalLineRLEEncoder::writeData(const QByteArray& data, QIODevice& stream, uint32_t numberOfRows,
                                           uint32_t rowLength) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    QByteArray packed;
    for (uint32_t i = 0; i < numberOfRows && uint64_t(i + 1) * rowLength <= uint64_t(data.size()); ++i) {
        packed.clear();
        compressRow(bytes + uint64_t(i) * rowLength, uint16_t(rowLength), packed);
        stream.write(packed);
    }
}
