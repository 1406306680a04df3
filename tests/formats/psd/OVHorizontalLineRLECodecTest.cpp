/*
 * Packs short rows with the encoder, compares the bytes with packets worked out by hand, and
 * unpacks them again with the decoder. The helpers wrap one row at a time: one calls the encoder,
 * the other builds the table of packed lengths that the decoder needs in front of the packets.
 * Damaged packets and tables then go to the decoder directly, and a three-row picture checks that
 * the encoder's table, the packed rows and the decoder agree.
 */
#include "formats/psd/OVHorizontalLineRLEDecoder.h"
#include "formats/psd/OVHorizontalLineRLEEncoder.h"

#include <gtest/gtest.h>

namespace {

// Values come as int so that 0xFE can be written without a narrowing error; the cast to uint8_t
// keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(uint8_t(v)));
    return out;
}

QByteArray packed(const QByteArray& row) {
    QByteArray out;
    OVHorizontalLineRLEEncoder::compressRow(reinterpret_cast<const uint8_t*>(row.constData()), uint16_t(row.size()),
                                            out);
    return out;
}

// Treats the packets as one row. The table holds its packed length as two bytes, high byte first:
// 203 becomes 0x00, 0xCB. Packets of more than 65535 bytes would not fit the entry.
QByteArray decoded(const QByteArray& packets, uint32_t rowLength) {
    const uint16_t count = uint16_t(packets.size());
    const uint8_t table[2] = {uint8_t(count >> 8), uint8_t(count & 0xff)};
    return OVHorizontalLineRLEDecoder::decodeRows(table, reinterpret_cast<const uint8_t*>(packets.constData()),
                                                  uint64_t(packets.size()), 1, rowLength);
}

struct PackCase {
    const char* name;
    QByteArray row;
    QByteArray packets;
};

TEST(OVHorizontalLineRLECodec, RowsPackByTheWriterRuleAndUnpackToThemselves) {
    // Each literal costs one header byte, so the packed size is 129 + 72 + 2 = 203.
    QByteArray distinct;
    for (int i = 0; i < 200; ++i) distinct.append(char(i));
    // A header n from 0 up means n + 1 literal bytes; a negative one means 1 − n copies. The last
    // byte of a row goes out as a literal of its own: four equal bytes are 0xFE (−2, three copies)
    // and then 0x00 with one byte. 0x81 (−127) is the longest run, 128 copies, so 130 equal bytes
    // leave two single literals.
    const PackCase cases[] = {
        {"four equal", bytes({0x41, 0x41, 0x41, 0x41}), bytes({0xFE, 0x41, 0x00, 0x41})},
        {"three different", bytes({0x41, 0x42, 0x43}), bytes({0x01, 0x41, 0x42, 0x00, 0x43})},
        {"two different", bytes({0x41, 0x42}), bytes({0x00, 0x41, 0x00, 0x42})},
        {"one byte", bytes({0x07}), bytes({0x00, 0x07})},
        {"129 equal", QByteArray(129, 0x41), bytes({0x81, 0x41, 0x00, 0x41})},
        {"130 equal", QByteArray(130, 0x41), bytes({0x81, 0x41, 0x00, 0x41, 0x00, 0x41})},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(packed(c.row), c.packets);
        const auto* row = reinterpret_cast<const uint8_t*>(c.row.constData());
        // The length is computed without packing and has to match what compressRow really writes,
        // or the row table would be wrong.
        EXPECT_EQ(OVHorizontalLineRLEEncoder::calculateRowLengthForRowData(row, uint16_t(c.row.size())),
                  c.packets.size());
        EXPECT_EQ(decoded(c.packets, uint32_t(c.row.size())), c.row);
    }
    // 200 different bytes: literals of 128, 71 and 1.
    EXPECT_EQ(packed(distinct).size(), 203);
    EXPECT_EQ(decoded(packed(distinct), 200), distinct);
}

TEST(OVHorizontalLineRLECodec, DamagedRowsStayInTheirRowAndInsideTheBlock) {
    // −128 is passed over; a run past the row's end is cut; a literal past the block is cut.
    EXPECT_EQ(decoded(bytes({0x80, 0xFD, 0x09}), 4), bytes({9, 9, 9, 9}));
    // 0x81 asks for 128 nines, and the row takes three.
    EXPECT_EQ(decoded(bytes({0x81, 0x09}), 3), bytes({9, 9, 9}));
    // 0x05 promises six literal bytes but two follow; the rest of the row stays zero.
    EXPECT_EQ(decoded(bytes({0x05, 0x01, 0x02}), 4), bytes({1, 2, 0, 0}));
    // A table claiming more bytes than there are reads only what there is.
    const uint8_t table[4] = {0x00, 0x02, 0xFF, 0xFF};
    // Row 0 owns two bytes, a literal 5, and its second pixel stays 0. Row 1 claims 65535 bytes
    // but gets the two that are left: 0xFF (−1) repeats 6 twice.
    const QByteArray packets = bytes({0x00, 0x05, 0xFF, 0x06});
    const QByteArray rows = OVHorizontalLineRLEDecoder::decodeRows(
        table, reinterpret_cast<const uint8_t*>(packets.constData()), 4, 2, 2);
    EXPECT_EQ(rows, bytes({5, 0, 6, 6}));
    // No rows: nothing.
    EXPECT_TRUE(OVHorizontalLineRLEDecoder::decodeRows(table, nullptr, 0, 0, 5).isEmpty());
}

TEST(OVHorizontalLineRLECodec, TheRowTableMatchesThePackedRows) {
    QByteArray data;
    // Row 0 is all sevens, row 1 has ten sevens before the changing values, and row 2 has none, so
    // the rows mix runs and literals differently.
    for (int i = 0; i < 3 * 50; ++i) data.append(char(i < 60 ? 7 : i % 13));
    uint8_t table[6] = {};
    const uint32_t sum = OVHorizontalLineRLEEncoder::calculateRowLengths(table, data, 3, 50);
    QByteArray all;
    for (int row = 0; row < 3; ++row) {
        const QByteArray packets = packed(data.mid(row * 50, 50));
        EXPECT_EQ((table[2 * row] << 8) | table[2 * row + 1], packets.size());
        all += packets;
    }
    EXPECT_EQ(sum, uint32_t(all.size()));
    EXPECT_EQ(OVHorizontalLineRLEDecoder::decodeRows(table, reinterpret_cast<const uint8_t*>(all.constData()),
                                                     uint64_t(all.size()), 3, 50),
              data);
}

}  // namespace
