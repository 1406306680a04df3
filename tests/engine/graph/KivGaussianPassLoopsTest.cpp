#include "engine/graph/KivGaussianPassLoops.h"

#include "engine/graph/KivGaussianBlurOperation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Summing a band's rows down a few columns at a time gives the floats that
// summing each row across gives, for bands at the top, in the middle and at
// the bottom, whole rows and parts of them, widths that leave a remainder.
TEST(KivGaussianPassLoopsTest, BandsDownTheColumnsSumAsRowsDo) {
    constexpr int kWidth = 83, kHeight = 61;
    std::vector<uint8_t> bytes(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 2654435761u) >> 13);
    for (const float radius : {1.0f, 6.5f, 40.0f}) {
        SCOPED_TRACE(radius);
        float curveSum = 0;
        const auto weights = KivGaussianBlurOperation::gaussianCurveWeights(radius, &curveSum);
        KivGaussianPassLoops loops;
        loops.setCurve(weights, curveSum);
        loops.begin(bytes.data(), kWidth * 4, kWidth, kHeight, true);
        loops.prepareRows(0, -1);
        struct Band {
            int firstY, endY, firstX, endX;
        };
        for (const Band band : {Band{0, 16, 0, kWidth}, Band{20, 33, 5, 70}, Band{50, kHeight, 17, 18},
                                Band{3, 4, 0, kWidth}}) {
            const std::size_t floats = std::size_t(band.endX - band.firstX) * 4;
            std::vector<float> sums(floats * std::size_t(band.endY - band.firstY), -1.0f);
            loops.sumRowsAlongY(band.firstY, band.endY, sums.data(), band.firstX, band.endX);
            std::vector<float> row(floats), scratch;
            for (int y = band.firstY; y < band.endY; ++y) {
                loops.sumRow(y, row.data(), scratch, band.firstX, band.endX);
                const float* got = sums.data() + std::size_t(y - band.firstY) * floats;
                ASSERT_EQ(std::vector<float>(got, got + floats), row) << "row " << y << " from column " << band.firstX;
            }
        }
    }
}

}  // namespace
