#include "engine/graph/KivEffectOperation.h"

#include "engine/graph/KivChamferDistanceOperation.h"
#include "engine/graph/KivEffectAlphaPixels.h"
#include "tests/engine/graph/BoxBlurReference.h"
#include "tests/engine/graph/CpuEffectTestSupport.h"
#include "tests/engine/graph/EuclideanBandReference.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

uint8_t shapeAlpha(int x, int y) { return effectTestShape(x, y, 30.3, 28.6); }

uint8_t binaryShape(int x, int y) { return shapeAlpha(x, y) >= 128 ? 255 : 0; }

class KivEffectOperationTest : public CpuEffectTest {
protected:
    void SetUp() override {
        CpuEffectTest::SetUp();
        op = KivEffectOperation::createOperation();
    }

    // The operation over a fresh input and a cleared output.
    std::shared_ptr<KivStorage2> attach(int w, int h, const std::function<uint8_t(int, int)>& alphaAt) {
        auto output = scratchOutput(w, h);
        op->setInputStorage1(alphaInput(w, h, alphaAt));
        op->setOutputStorage(output);
        EXPECT_TRUE(op->clearData());
        return output;
    }

    std::shared_ptr<KivEffectOperation> op;
};

// The chamfer band equals the chamfer operation's, also for radii beyond the
// ten pixels a fixed render rectangle would cut it off at.
TEST_F(KivEffectOperationTest, ChamferBandMatchesTheChamferOperation) {
    const int W = 90, H = 80;
    struct Case {
        int position;  // this method's: 0 outside, 1 inside, 2 both
        int chamferPosition;
        int radius;
    };
    for (const Case& c : {Case{0, 1, 6}, Case{1, 2, 6}, Case{2, 3, 8}, Case{0, 1, 18}, Case{2, 3, 30}}) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " radius " << c.radius);
        auto output = attach(W, H, shapeAlpha);
        ASSERT_TRUE(op->renderContourWithRadius(c.position, float(c.radius), 0.3f));
        auto chamfer = KivChamferDistanceOperation::createOperation();
        chamfer->setParameter(c.radius, QStringLiteral("radius"));
        chamfer->setParameter(0.3, QStringLiteral("hardness"));
        chamfer->setParameter(c.chamferPosition, QStringLiteral("position"));
        auto expected = scratchOutput(W, H);
        chamfer->setInputStorage1(op->inputStorage1());
        chamfer->setOutputStorage(expected);
        chamfer->process();
        EXPECT_TRUE(testsupport::pixelBytesNear(alphasOf(*output), alphasOf(*expected), W, H, 1, 0));
    }
}

// The scanline contour gives the band of the exact Euclidean distance: on
// whole pixels to the byte's rounding. Across anti-aliased edges a row keeps
// one covered pixel a side, the nearest for that row itself, which can be off
// by a third of a pixel seen from another row: tolerance 10 at radius 8.
TEST_F(KivEffectOperationTest, ContourFollowsTheEuclideanDistance) {
    const int W = 70, H = 60;
    struct Case {
        std::function<uint8_t(int, int)> shape;
        float radius;
        float hardness;
        int tolerance;
    };
    for (const Case& c : {Case{binaryShape, 3, 0, 1}, Case{binaryShape, 12, 0.5f, 1}, Case{binaryShape, 25, 1, 1},
                          Case{shapeAlpha, 8, 0, 10}})
        for (const bool outside : {true, false}) {
            SCOPED_TRACE(testing::Message() << "radius " << c.radius << " hardness " << c.hardness << " outside "
                                            << outside << " tolerance " << c.tolerance);
            auto output = attach(W, H, c.shape);
            op->setRadius(c.radius);
            op->setHardness(c.hardness);
            ASSERT_TRUE(op->renderContourWithOutside(outside));
            EXPECT_TRUE(testsupport::pixelBytesNear(
                alphasOf(*output), EuclideanBand::of(W, H, c.shape).band(c.radius, c.hardness, outside ? 1 : 2), W, H,
                1, c.tolerance));
        }
}

// Radius 250 reaches beyond the distance table: those distances are computed,
// not read past its end (the sanitizers watch), and stay exact.
TEST_F(KivEffectOperationTest, ContourBeyondTheDistanceTableIsComputed) {
    const int W = 520, H = 260;
    const auto dot = [](int x, int y) { return uint8_t(x == 260 && y == 5 ? 255 : 0); };
    auto output = attach(W, H, dot);
    op->setRadius(250);
    op->setHardness(0);
    ASSERT_TRUE(op->renderContourWithOutside(true));
    const auto alpha = alphasOf(*output);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {260 + 215, 5 + 50}, {260 - 230, 5 + 70}, {260 + 100, 5 + 240}, {260, 5 + 250}, {270, 5}}) {
        const double d = std::hypot(double(x - 260), double(y - 5));
        EXPECT_NEAR(alpha[std::size_t(y) * W + x], EuclideanBand::falloff(d, 250, 0), 1) << x << "," << y;
    }
    // The chamfer band reaches as far.
    ASSERT_TRUE(op->clearData());
    ASSERT_TRUE(op->renderContourWithRadius(0, 250, 0));
    EXPECT_NEAR(alphasOf(*output)[std::size_t(5 + 200) * W + 260], EuclideanBand::falloff(200, 250, 0), 1);
}

// What the contour's tables cannot hold is refused before anything is
// written: more rows than its per-row arrays, a run longer than a byte.
TEST_F(KivEffectOperationTest, ContourRefusesWhatItsTablesCannotHold) {
    struct Case {
        int height;
        float radius;
        KivEffectAlphaPixels::ErrorCode code;
    };
    for (const Case& c : {Case{KivEffectOperation::kMaxContourRows + 1, 4, KivEffectAlphaPixels::TooManyRows},
                          Case{16, 255, KivEffectAlphaPixels::RadiusTooLarge}}) {
        SCOPED_TRACE(c.height);
        auto output = scratchOutput(1, c.height);
        op->setInputStorage1(alphaInput(1, c.height, [](int, int y) { return uint8_t(y % 3 ? 0 : 255); }));
        op->setOutputStorage(output);
        op->setRadius(c.radius);
        Error error;
        EXPECT_FALSE(op->renderContourWithOutside(true, &error));
        EXPECT_EQ(error.code(), c.code);
        const auto bytes = pixelsOf(*output);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x77; }));
    }
    // The full height is accepted and its last row spread.
    const int h = KivEffectOperation::kMaxContourRows;
    auto output = attach(1, h, [h](int, int y) { return uint8_t(y == h - 3 ? 255 : 0); });
    op->setRadius(4);
    op->setHardness(1);
    ASSERT_TRUE(op->renderContourWithOutside(true));
    EXPECT_EQ(alphasOf(*output)[std::size_t(h - 1)], 255);
    EXPECT_EQ(op->processWidth(h - 3), 1);
}

// The one-thread blur is the same three box passes, inverted at position 1,
// whether the shape fills the storage or its blur rectangle leaves a margin
// (which inverted is opaque), or there is no shape at all.
TEST_F(KivEffectOperationTest, BlurMatchesThePlainPasses) {
    const int W = 90, H = 80;
    const auto corners = [](int x, int y) {
        return uint8_t((x < 6 && y < 6) || (x > 80 && y > 73) ? 255 : (x + y) % 7 == 0 ? 120 : 0);
    };
    const auto middle = [](int x, int y) { return uint8_t(std::abs(x - 45) + std::abs(y - 40) < 9 ? 255 : 0); };
    const auto empty = [](int, int) { return uint8_t(0); };
    for (const auto& [shape, radius, hardness, position] :
         std::vector<std::tuple<std::function<uint8_t(int, int)>, float, float, int>>{{corners, 1, 0, 0},
                                                                                      {corners, 10, 0.25f, 0},
                                                                                      {corners, 10, 0, 1},
                                                                                      {corners, 7, 1, 1},
                                                                                      {middle, 6, 0, 1},
                                                                                      {middle, 25, 0.5f, 0},
                                                                                      {empty, 5, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius << " position " << position);
        std::vector<uint8_t> alpha;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) alpha.push_back(shape(x, y));
        auto output = attach(W, H, shape);
        ASSERT_TRUE(op->renderBlurWithRadius(position, radius, hardness));
        EXPECT_TRUE(testsupport::pixelBytesNear(
            alphasOf(*output), blurReference(alpha, W, H, int(radius), hardness, position == 1), W, H, 1, 0));
    }
}

// Both colouring passes set red, green and blue and keep every alpha; the
// clears set every byte.
TEST_F(KivEffectOperationTest, ColouringKeepsAlpha) {
    const auto ramp = [](int x, int y) { return uint8_t(x * 20 + y); };
    const Color color = Color::colorWithRed(1.0, 0.5, 0.2, 1.0);
    for (const bool second : {false, true}) {
        auto output = attach(8, 6, ramp);
        ASSERT_TRUE(op->renderContourWithRadius(0, 3, 1));
        const auto before = alphasOf(*output);
        ASSERT_TRUE(second ? op->finalize2EffectWithColor(color) : op->finalizeEffectWithColor(color));
        const auto bytes = pixelsOf(*output);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            EXPECT_EQ(bytes[i], 255);
            EXPECT_EQ(bytes[i + 1], 127);
            EXPECT_EQ(bytes[i + 2], 51);
            EXPECT_EQ(bytes[i + 3], before[i / 4]);
        }
    }
    auto output = attach(5, 4, ramp);
    ASSERT_TRUE(op->clearDataForContour());
    EXPECT_EQ(pixelsOf(*output), std::vector<uint8_t>(80, 255));
}

TEST_F(KivEffectOperationTest, OtherFormatsAreRefused) {
    auto output = scratchOutput(8, 8);
    op->setInputStorage1(storageWithPixels(8, 8, KivPixelFormat::OneComponent8, std::vector<uint8_t>(64, 255), false));
    op->setOutputStorage(output);
    Error error;
    EXPECT_FALSE(op->renderBlurWithRadius(0, 3, 0, &error));
    EXPECT_EQ(error.code(), KivEffectAlphaPixels::UnsupportedFormat);
    EXPECT_EQ(pixelsOf(*output), std::vector<uint8_t>(256, 0x77));
}

}  // namespace
