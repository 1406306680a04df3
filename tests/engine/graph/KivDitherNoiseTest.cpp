#include "engine/graph/KivDitherNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

uint32_t bitsOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Rows of column hashes whose noise the merges work out a row at a time.
struct RowCase {
    const char* name;
    std::vector<float> columnHashes;
    float rowHash;
};

// Hashes as the merges make them: of the coordinates of a tile's pixel centres
// under a seed, so that the rows meet the noise's whole range of arguments.
std::vector<RowCase> rowCases() {
    std::vector<RowCase> cases;
    std::mt19937 generator(20261215);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RowCase tile{"HashesOfATile", {}, 0};
    const float seed = unit(generator);
    for (int x = 0; x < 512; ++x) tile.columnHashes.push_back(KivDitherNoise::hash((float(x) + 0.5f) / 512.0f, seed));
    for (int y = 0; y < 512; y += 3) {
        tile.rowHash = KivDitherNoise::hash((float(y) + 0.5f) / 512.0f, seed);
        tile.name = "HashesOfATile";
        cases.push_back(tile);
    }
    RowCase spread{"SpreadHashes", {}, 0};
    for (int i = 0; i < 4096; ++i) spread.columnHashes.push_back(unit(generator));
    for (int row = 0; row < 64; ++row) {
        spread.rowHash = unit(generator);
        cases.push_back(spread);
    }
    // Rows of every length up to two vectors and a bit: the vector steps' remainders.
    for (int length = 0; length <= 19; ++length) {
        RowCase shortRow{"ShortRows", {}, unit(generator)};
        for (int i = 0; i < length; ++i) shortRow.columnHashes.push_back(unit(generator));
        cases.push_back(shortRow);
    }
    // Arguments at zero, either sign, past the range the hashes give, and not numbers.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    cases.push_back({"EdgeArguments", {0.0f, -0.0f, 1e-30f, -0.25f, 0.999999f, 7.5f, 10.0f, 1e6f, nan, inf, -inf, 3.0f},
                     0.0f});
    cases.push_back({"EdgeArgumentsOnALargeRow", {0.0f, 0.5f, 0.999f, -0.5f, 2.0f, 0.1f, 0.2f, 0.3f, 0.4f}, 1.5f});
    return cases;
}

// A row worked out at once holds, bit for bit, the noise of each of its pixels
// worked out alone (the merges' pixels depend on it through the dither).
TEST(KivDitherNoiseTest, ARowHoldsEveryPixelsOwnNoise) {
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.columnHashes.size()));
        std::vector<float> row(c.columnHashes.size() + 1, -1.0f);
        KivDitherNoise::row(c.columnHashes.data(), c.rowHash, row.data(), int(c.columnHashes.size()));
        int different = 0;
        for (std::size_t i = 0; i < c.columnHashes.size(); ++i) {
            const float alone = KivDitherNoise::noise(c.columnHashes[i], c.rowHash);
            different += bitsOf(row[i]) != bitsOf(alone) && !(std::isnan(row[i]) && std::isnan(alone));
        }
        EXPECT_EQ(different, 0);
        EXPECT_EQ(row.back(), -1.0f) << "written past the row";
    }
}

}  // namespace
