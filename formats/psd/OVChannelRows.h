#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One channel's rows (or the merged image's rows, channel after channel) from
// its bytes after the compression word: raw (0), PackBits rows with their
// table (1), ZIP (2) or ZIP of row differences (3). Raw and PackBits bytes are
// not copied: the rows are unpacked one at a time from any row, so that bands
// of rows can be unpacked on several threads at once; the caller keeps the
// bytes alive. ZIP channels are inflated whole when prepared. Every row has
// exactly rowLength bytes: what the bytes lack stays zero, what they have in
// excess is cut, and nothing outside them is read. Such damage (rows cut
// short, packets that run past their row or past the bytes, a row table
// longer than the bytes) does not stop the channel: isDamaged() says so.
class OVChannelRows {
public:
    // The rows, or nothing and the reason when the bytes cannot be decoded (an
    // unknown compression, ZIP that does not inflate).
    static std::optional<OVChannelRows> prepare(const uint8_t* bytes, uint64_t size, uint16_t compression,
                                                uint32_t rows, uint32_t rowLength, QString* failure);

    uint32_t rows() const { return rows_; }
    uint32_t rowLength() const { return rowLength_; }
    // Whether some row could not be read as it stands and was filled with zeros or cut.
    bool isDamaged() const { return damaged_; }
    // Row `y`'s rowLength bytes: a pointer into the channel's bytes, or `scratch`
    // (room for rowLength bytes) filled with them.
    const uint8_t* row(uint32_t y, uint8_t* scratch) const;
    // Every row, one after another.
    QByteArray plane() const;

private:
    OVChannelRows(uint16_t compression, const uint8_t* bytes, uint64_t size, uint32_t rows, uint32_t rowLength);

    uint16_t compression_ = 0;
    const uint8_t* bytes_ = nullptr;
    uint64_t size_ = 0;
    uint32_t rows_ = 0;
    uint32_t rowLength_ = 0;
    bool damaged_ = false;
    std::vector<uint64_t> rowOffsets_;  // PackBits: where every row's packets start, after the table
    QByteArray inflated_;               // ZIP: the whole plane
};
