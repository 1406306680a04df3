#include "engine/storage/KivStorage2.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

class KivStorage2PSD : public StorageTest {
protected:
    // A one-row buffer of one byte per pixel holding the bytes.
    static std::shared_ptr<KivStorage2> rowOfBytes(const std::vector<uint8_t>& bytes) {
        const uint8_t zero = 0;
        auto storage = ramStorage(int(bytes.size()), 1, 1, &zero);
        std::copy(bytes.begin(), bytes.end(), storage->data8());
        return storage;
    }
};

std::vector<uint8_t> bytesOf(const std::string& letters) { return {letters.begin(), letters.end()}; }

// The PSD writer's encoder as the file format describes it: a replicate packet
// (header 1 − k, the value) when k ≥ 2 following bytes equal the first (at most
// 128, looking only while two or more bytes remain beyond those counted);
// otherwise a literal packet (header length − 1, the bytes) that grows until one
// byte before the row's end, until three equal bytes begin, or to 128 bytes.
std::vector<uint8_t> packBits(const std::vector<uint8_t>& v) {
    std::vector<uint8_t> out;
    std::size_t p = 0;
    std::size_t e = v.size();
    while (e > 0) {
        std::size_t k = 0;
        while (k < 128 && e - k >= 2 && v[p + k + 1] == v[p]) ++k;
        if (k >= 2) {
            out.push_back(uint8_t(int8_t(1 - int(k))));
            out.push_back(v[p]);
            p += k;
            e -= k;
            continue;
        }
        std::size_t length = k;
        while (length + 1 < e) {
            if (v[p + length] == v[p + length + 1] && length + 2 < e && v[p + length] == v[p + length + 2]) break;
            if (++length >= 128) break;
        }
        if (e == 1) length = 1;
        out.push_back(uint8_t(length - 1));
        out.insert(out.end(), v.begin() + std::ptrdiff_t(p), v.begin() + std::ptrdiff_t(p + length));
        p += length;
        e -= length;
    }
    return out;
}

// The standard PackBits decoder.
std::vector<uint8_t> unpackBits(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < packed.size();) {
        const int header = int8_t(packed[i++]);
        if (header >= 0) {
            out.insert(out.end(), packed.begin() + std::ptrdiff_t(i), packed.begin() + std::ptrdiff_t(i + header + 1));
            i += std::size_t(header) + 1;
        } else if (header != -128) {
            out.insert(out.end(), std::size_t(1 - header), packed[i++]);
        }
    }
    return out;
}

struct RowCase {
    std::vector<uint8_t> row;
    uint16_t count;
};

TEST_F(KivStorage2PSD, RowByteCountsCutPacketsLikeTheWriter) {
    std::vector<uint8_t> different(130);
    for (std::size_t i = 0; i < different.size(); ++i) different[i] = uint8_t(i);
    const std::vector<RowCase> cases = {
        {bytesOf("ABCDE"), 7}, {bytesOf("AAA"), 4},  {bytesOf("AB"), 4},   {bytesOf("AA"), 4},
        {bytesOf("A"), 2},     {bytesOf("AAAB"), 6}, {bytesOf("ABBBC"), 8}, {std::vector<uint8_t>(200, 'A'), 6},
        {different, 133},
    };
    for (const RowCase& c : cases) {
        auto storage = rowOfBytes(c.row);
        EXPECT_EQ(storage->calculateRowLengthForRow(0, 0), c.count) << std::string(c.row.begin(), c.row.end());
        EXPECT_EQ(storage->calculateRowLengths(nullptr, 0), c.count);
    }
}

// Rows of runs and noise in every channel: the packed rows are as long as the
// counts say and unpack to the very bytes of the plane.
TEST_F(KivStorage2PSD, PackedRowsReadBackByteIdentical) {
    constexpr int width = 300;
    constexpr int height = 24;
    const uint8_t zero[4] = {};
    auto storage = ramStorage(width, height, 5, zero);
    std::mt19937 random(20);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            const int run = int(random() % (y % 3 == 0 ? 3u : 160u)) + 1;
            const uint8_t value[4] = {uint8_t(random()), uint8_t(random() % 3), uint8_t(y), uint8_t(random())};
            for (int k = 0; k < run && x < width; ++k, ++x) std::memcpy(pixelAt(*storage, x, y), value, 4);
        }
    }

    std::vector<uint16_t> table(std::size_t(4 * height));
    const uint32_t sum = storage->calculateRowLengths(table.data(), -1);
    EXPECT_EQ(storage->calculateRowLengths(nullptr, -1), sum);
    uint32_t packedTotal = 0;
    for (int c = 0; c < 4; ++c) {
        const QByteArray plane = storage->dataForChannel(uint64_t(c));
        ASSERT_EQ(plane.size(), width * height);
        for (int y = 0; y < height; ++y) {
            const auto* first = reinterpret_cast<const uint8_t*>(plane.constData()) + y * width;
            const std::vector<uint8_t> row(first, first + width);
            const std::vector<uint8_t> packed = packBits(row);
            const auto* entry = reinterpret_cast<const uint8_t*>(&table[std::size_t(c * height + y)]);
            EXPECT_EQ(std::size_t(entry[0] << 8 | entry[1]), packed.size()) << "channel " << c << " row " << y;
            EXPECT_EQ(unpackBits(packed), row) << "channel " << c << " row " << y;
            packedTotal += uint32_t(packed.size());
        }
    }
    EXPECT_EQ(sum, packedTotal);
}

TEST_F(KivStorage2PSD, PlanesFollowEachOtherChannelZeroFirst) {
    const uint8_t zero[4] = {};
    auto storage = ramStorage(2, 1, 5, zero);
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(storage->data8(), pixels, 8);
    // A RAM buffer the exporter let the manager swap out comes back first.
    storage->setSwapEvenWhenRam(true);
    ASSERT_TRUE(storage->swap());
    ASSERT_TRUE(storage->isSwapped());
    EXPECT_EQ(storage->separatedChannelsData(), QByteArray("\x01\x05\x02\x06\x03\x07\x04\x08", 8));
    EXPECT_EQ(storage->dataForChannel(3), QByteArray("\x04\x08", 2));

    auto empty = KivStorage2::initWithSize(CGSizeMake(0, 0), std::nullopt, 5);
    EXPECT_TRUE(empty->separatedChannelsData().isNull());
    EXPECT_TRUE(empty->dataForChannel(0).isNull());
    EXPECT_EQ(empty->calculateRowLengths(nullptr, -1), 0u);
}

// A channel the pixel does not have reads nothing instead of the next pixel's bytes.
TEST_F(KivStorage2PSD, ChannelsBeyondThePixelGiveNothing) {
    const uint8_t grey = 9;
    auto storage = ramStorage(3, 2, 1, &grey);
    EXPECT_EQ(storage->dataForChannel(0), QByteArray(6, '\x09'));
    EXPECT_TRUE(storage->dataForChannel(1).isNull());
    EXPECT_EQ(storage->calculateRowLengthForRow(0, 1), 0);
    EXPECT_EQ(storage->calculateRowLengthForRow(2, 0), 0);
    std::vector<uint16_t> table(2, 0xFFFF);
    EXPECT_EQ(storage->calculateRowLengths(table.data(), -1), 8u);  // per row: a replicate of 2, the last byte
    EXPECT_EQ(table[0], uint16_t(0x0400));                              // 4, big-endian
}

}  // namespace
