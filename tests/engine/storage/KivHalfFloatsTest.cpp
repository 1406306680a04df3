#include "engine/storage/KivHalfFloats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The compiler's own conversions, the reference for both paths.
float referenceWiden(uint16_t half) {
    _Float16 value;
    std::memcpy(&value, &half, sizeof value);
    return float(value);
}

uint16_t referenceNarrow(float value) {
    const _Float16 half = _Float16(value);
    uint16_t bits;
    std::memcpy(&bits, &half, sizeof bits);
    return bits;
}

TEST(KivHalfFloats, EveryHalfWidensToTheSameBitsOnBothPaths) {
    // One row of all 65536 halves and a row one short of a whole vector, so the tail runs too.
    std::vector<uint16_t> halves(65536);
    for (uint32_t h = 0; h < 65536; ++h) halves[h] = uint16_t(h);
    std::vector<float> row(halves.size());
    KivHalfFloats::widenRow(halves.data(), row.data(), halves.size());
    std::vector<float> tail(7);
    KivHalfFloats::widenRow(halves.data() + 0x7C00 - 3, tail.data(), tail.size());
    for (uint32_t h = 0; h < 65536; ++h) {
        const uint32_t expected = bitsOf(referenceWiden(uint16_t(h)));
        ASSERT_EQ(bitsOf(KivHalfFloats::widen(uint16_t(h))), expected) << "half " << h;
        ASSERT_EQ(bitsOf(row[h]), expected) << "half " << h;
    }
    for (std::size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(bitsOf(tail[i]), bitsOf(referenceWiden(uint16_t(0x7C00 - 3 + i))));
}

TEST(KivHalfFloats, FloatsNarrowToTheSameBitsOnBothPaths) {
    std::vector<float> floats;
    // Around every half: its value, the midpoints to its neighbour (ties go to
    // even) and a float's step either side of them.
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        const uint32_t exact = bitsOf(referenceWiden(uint16_t(h)));
        const uint32_t tie = bitsOf((referenceWiden(uint16_t(h)) + referenceWiden(uint16_t(h + 1))) / 2);
        for (uint32_t bits : {exact, tie - 1, tie, tie + 1})
            for (uint32_t sign : {0u, 0x80000000u}) floats.push_back(floatOf(bits | sign));
    }
    // A sweep over all floats (NaNs, infinities, overflow, values below the smallest half).
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) floats.push_back(floatOf(uint32_t(bits)));
    for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F800001u, 0x477FF000u, 0x477FEFFFu, 0x33000000u,
                          0x33000001u, 0x32FFFFFFu})
        floats.push_back(floatOf(bits));

    std::vector<uint16_t> row(floats.size());
    KivHalfFloats::narrowRow(floats.data(), row.data(), floats.size());
    for (std::size_t i = 0; i < floats.size(); ++i) {
        const uint16_t expected = referenceNarrow(floats[i]);
        ASSERT_EQ(KivHalfFloats::narrow(floats[i]), expected) << "float bits " << bitsOf(floats[i]);
        ASSERT_EQ(row[i], expected) << "float bits " << bitsOf(floats[i]);
    }
    // A row shorter than a vector runs only the tail.
    uint16_t shortRow[3];
    KivHalfFloats::narrowRow(floats.data() + 1000, shortRow, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shortRow[i], referenceNarrow(floats[std::size_t(1000 + i)]));
}

}  // namespace
