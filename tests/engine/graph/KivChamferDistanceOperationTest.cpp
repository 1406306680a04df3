#include "engine/graph/KivChamferDistanceOperation.h"

#include "engine/graph/KivDistanceOperation.h"
#include "engine/graph/KivEffectAlphaPixels.h"
#include "tests/engine/graph/CpuEffectTestSupport.h"
#include "tests/engine/graph/EuclideanBandReference.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

uint8_t shapeAlpha(int x, int y) { return effectTestShape(x, y, 20.3, 21.6); }

uint8_t binaryShape(int x, int y) { return shapeAlpha(x, y) >= 128 ? 255 : 0; }

class KivChamferDistanceOperationTest : public CpuEffectTest {
protected:
    std::vector<uint8_t> band(int w, int h, const std::function<uint8_t(int, int)>& alphaAt, int radius,
                              double hardness, int position) {
        auto op = KivChamferDistanceOperation::createOperation();
        op->setParameter(radius, QStringLiteral("radius"));
        op->setParameter(hardness, QStringLiteral("hardness"));
        op->setParameter(position, QStringLiteral("position"));
        auto input = alphaInput(w, h, alphaAt);
        auto output = scratchOutput(w, h);
        op->setInputStorage1(input);
        op->setOutputStorage(output);
        op->process();
        EXPECT_FALSE(op->error()) << op->error().localizedDescription().toStdString();
        return alphasOf(*output);
    }
};

uint8_t singlePixel(int x, int y) { return x == 10 && y == 10 ? 255 : 0; }

// One opaque pixel, radius 5: with hardness 1 the ring is opaque out to 5
// pixels and fades over the sixth; with hardness 0 it falls linearly from 255
// at the pixel to 0 at 6. Axial steps are exact in the chamfer, so the row
// through the pixel is exact; the pixel itself stays 0.
TEST_F(KivChamferDistanceOperationTest, SinglePixelGivesTheRingOfTheFalloff) {
    struct Case {
        double hardness;
        std::vector<int> alongTheRow;  // alpha at 0 … 7 pixels to the right
    };
    for (const Case& c : {Case{1.0, {0, 255, 255, 255, 255, 255, 0, 0}}, Case{0.0, {0, 212, 170, 127, 85, 42, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << "hardness " << c.hardness);
        const auto alpha = band(21, 21, singlePixel, 5, c.hardness, 1);
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(alpha[10 * 21 + 10 + k], c.alongTheRow[std::size_t(k)], 1) << k;
            EXPECT_NEAR(alpha[std::size_t(10 + k) * 21 + 10], c.alongTheRow[std::size_t(k)], 1) << "down " << k;
        }
        // Nearly circular: the whole ring within the chamfer's error of the Euclidean one.
        EXPECT_TRUE(testsupport::pixelBytesNear(alpha, EuclideanBand::of(21, 21, singlePixel).band(5, c.hardness, 1),
                                                21, 21, 1, c.hardness == 1.0 ? 90 : 12));
    }
}

// No content: the output is cleared and nothing else is written.
TEST_F(KivChamferDistanceOperationTest, InputWithoutContentGivesTransparentOutput) {
    for (const int position : {1, 2, 3})
        EXPECT_EQ(band(
                      16, 12, [](int, int) { return uint8_t(0); }, 6, 0.5, position),
                  std::vector<uint8_t>(16 * 12, 0));
}

// A centred band of radius 8 reaches 4 pixels to each side of the straight
// edges of an opaque bar.
TEST_F(KivChamferDistanceOperationTest, CentredBandReachesHalfTheRadiusEachSide) {
    const auto bar = [](int x, int) { return uint8_t(x >= 10 && x < 30 ? 255 : 0); };
    const auto alpha = band(40, 9, bar, 8, 1.0, 3);
    for (int x = 0; x < 40; ++x) {
        const bool inBand = (x >= 6 && x < 14) || (x >= 26 && x < 34);
        EXPECT_EQ(alpha[4 * 40 + x], inBand ? 255 : 0) << x;
    }
}

// The chamfer's distances exceed the Euclidean ones by at most about 2 %, so
// where the falloff is linear (hardness 0) the alpha differs by at most 2 × 255
// × 2 % plus the truncation: tolerance 12 at every radius. With hardness 0.5 the
// slope doubles inside the fade and the tolerance grows with it.
TEST_F(KivChamferDistanceOperationTest, BandsFollowTheEuclideanDistance) {
    const int W = 64, H = 48;
    const EuclideanBand ref = EuclideanBand::of(W, H, shapeAlpha);
    struct Case {
        int radius;
        double hardness;
        int tolerance;
    };
    for (const Case& c : {Case{3, 0.0, 12}, Case{10, 0.0, 12}, Case{25, 0.0, 12}, Case{3, 0.5, 24}, Case{10, 0.5, 24}})
        for (const int position : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message()
                         << "radius " << c.radius << " hardness " << c.hardness << " position " << position);
            EXPECT_TRUE(testsupport::pixelBytesNear(band(W, H, shapeAlpha, c.radius, c.hardness, position),
                                                    ref.band(c.radius, c.hardness, position), W, H, 1, c.tolerance));
        }
}

// The same shapes through the GPU distance operation give the same bands,
// except on the measured-from pixels themselves, which the GPU makes opaque
// and the chamfer band leaves transparent.
TEST_F(KivChamferDistanceOperationTest, BandsMatchTheGPUDistanceOperation) {
    const int W = 64, H = 48;
    for (const int radius : {4, 12})
        for (const int position : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << " position " << position);
            auto gpu = KivDistanceOperation::createOperation();
            gpu->setParameter(radius, QStringLiteral("radius"));
            gpu->setParameter(0.0, QStringLiteral("hardness"));
            gpu->setParameter(position, QStringLiteral("position"));
            auto input = storageOver(CGRectMake(0, 0, W, H), W, H, [](int x, int y) -> EffectPixel {
                return {0, 0, 0, binaryShape(x, y)};
            });
            const auto gpuPixels = runPhases(*gpu, input);
            input->cleanup();
            std::vector<uint8_t> gpuAlpha;
            for (std::size_t i = 3; i < gpuPixels.size(); i += 4) {
                const int x = int(i / 4) % W, y = int(i / 4) / W;
                const bool seed = binaryShape(x, y) == (position == 1 ? 255 : 0);
                gpuAlpha.push_back(seed ? 0 : gpuPixels[i]);
            }
            EXPECT_TRUE(
                testsupport::pixelBytesNear(band(W, H, binaryShape, radius, 0.0, position), gpuAlpha, W, H, 1, 13));
        }
}

// At mipmap level 2 the radius of level 1 halves: radius 10 there draws the
// band of radius 5 at level 1.
TEST_F(KivChamferDistanceOperationTest, RadiusScalesWithTheInputLevel) {
    const int W = 64, H = 48;
    auto op = KivChamferDistanceOperation::createOperation();
    op->setParameter(10, QStringLiteral("radius"));
    op->setParameter(0.5, QStringLiteral("hardness"));
    op->setParameter(1, QStringLiteral("position"));
    auto input = alphaInput(W, H, shapeAlpha);
    input->setLevel(2);
    auto output = scratchOutput(W, H);
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->process();
    EXPECT_EQ(op->mipmappedRadiusForLevel(2), 5);
    EXPECT_TRUE(testsupport::pixelBytesNear(alphasOf(*output), band(W, H, shapeAlpha, 5, 0.5, 1), W, H, 1, 0));
}

// Storages of another format are refused, the output left as it was.
TEST_F(KivChamferDistanceOperationTest, OtherFormatsAreRefused) {
    for (const bool badInput : {true, false}) {
        auto op = KivChamferDistanceOperation::createOperation();
        op->setParameter(4, QStringLiteral("radius"));
        auto input = badInput
                         ? storageWithPixels(8, 8, KivPixelFormat::OneComponent8, std::vector<uint8_t>(64, 255), false)
                         : alphaInput(8, 8, singlePixel);
        auto output =
            badInput ? scratchOutput(8, 8)
                     : storageWithPixels(8, 8, KivPixelFormat::OneComponent8, std::vector<uint8_t>(64, 0x77), false);
        op->setInputStorage1(input);
        op->setOutputStorage(output);
        op->process();
        EXPECT_EQ(op->error().code(), KivEffectAlphaPixels::UnsupportedFormat);
        const auto bytes = pixelsOf(*output);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x77; }));
    }
}

}  // namespace
