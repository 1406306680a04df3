/*
 * Checks a blur of the alpha channel made of three box passes against slow arithmetic done in the
 * test itself. Two tests go through blurred(), which sets the parameters, hands over input and
 * output, runs process() and returns the output; its alphas are then compared with a reference
 * built from the same shape. The others call the box split and the rectangle methods directly, or
 * give process() an input format it must reject.
 */
#include "engine/graph/KivFastBlurOperation.h"

#include "engine/graph/KivEffectAlphaPixels.h"
#include "engine/storage/KivStorageManager.h"
#include "tests/engine/graph/BoxBlurReference.h"
#include "tests/engine/graph/CpuEffectTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// An opaque block touching the left and top edges, a soft ramp and a dot.
uint8_t blurShape(int x, int y) {
    if (x < 12 && y < 15) return 255;
    // The ramp climbs 6 levels a column from x = 10, so in a picture 53 wide it ends at (52 − 10)
    // × 6 = 252. The clamp holds the columns left of 10 at 0, where the product is negative and
    // would wrap in a uint8_t.
    if (y > 25 && y < 33) return uint8_t(std::clamp((x - 10) * 6, 0, 255));
    if (x == 40 && y == 10) return 255;
    return 0;
}

class KivFastBlurOperationTest : public CpuEffectTest {
protected:
    // A failed run is reported with EXPECT, which does not stop the test, so the output is
    // returned either way and the caller's comparisons still run.
    std::shared_ptr<KivStorage2> blurred(int w, int h, const std::function<uint8_t(int, int)>& alphaAt, double radius,
                                         double hardness, int position) {
        auto op = KivFastBlurOperation::createOperation();
        op->setParameter(radius, QStringLiteral("radius"));
        op->setParameter(hardness, QStringLiteral("hardness"));
        op->setParameter(position, QStringLiteral("position"));
        auto output = scratchOutput(w, h);
        op->setInputStorage1(alphaInput(w, h, alphaAt));
        op->setOutputStorage(output);
        op->process();
        EXPECT_FALSE(op->error()) << op->error().localizedDescription().toStdString();
        return output;
    }
};

// Each entry is the reach of one box to either side. The radius is divided by three and the
// remainder handed out from the first box on: 17 = 3 × 5 + 2 gives 6, 6, 5. A box of 0 covers one
// pixel and changes nothing.
TEST_F(KivFastBlurOperationTest, BoxesSumToTheRadius) {
    struct Case {
        int radius;
        std::array<int, 3> boxes;
    };
    for (const Case& c : {Case{0, {0, 0, 0}}, Case{1, {1, 0, 0}}, Case{2, {1, 1, 0}}, Case{10, {4, 3, 3}},
                          Case{15, {5, 5, 5}}, Case{17, {6, 6, 5}}})
        EXPECT_EQ(KivFastBlurOperation::getBlurBoxes(c.radius), c.boxes) << c.radius;
}

// Bit for bit the plain passes, however many cores share the rows and columns
// (the borders darkened, the alpha saturating at half coverage, the
// inversion, a fractional radius rounded up); every pixel coloured blue 200.
TEST_F(KivFastBlurOperationTest, MatchesThePlainPassesExactly) {
    const int W = 53, H = 41;
    std::vector<uint8_t> alpha;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) alpha.push_back(blurShape(x, y));
    struct Case {
        double radius;
        double hardness;
        int position;
        int cores;
    };
    for (const Case& c : {Case{1, 0, 1, 1}, Case{4, 0, 1, 3}, Case{9.2, 0.4, 1, 8}, Case{15, 0, 2, 4},
                          Case{6, 1.0, 1, 2}, Case{6, 1.0, 2, 5}, Case{30, 0.7, 1, 8}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " hardness " << c.hardness << " position "
                                        << c.position << " cores " << c.cores);
        KivStorageManager::sharedInstance().setCpuCores(c.cores);
        auto output = blurred(W, H, blurShape, c.radius, c.hardness, c.position);
        // Radius 9.2 is held against the reference at ceil(9.2) = 10, split 4, 3, 3. The closing 0
        // allows no difference at all.
        EXPECT_TRUE(testsupport::pixelBytesNear(
            alphasOf(*output), blurReference(alpha, W, H, int(std::ceil(c.radius)), c.hardness, c.position == 2), W, H,
            1, 0));
        const auto bytes = pixelsOf(*output);
        // The colour is checked at transparent pixels too, so it must not be multiplied by the
        // alpha.
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            ASSERT_TRUE(bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 200) << i / 4;
    }
}

// A large opaque area stays opaque up to its edge and its blurred border is
// twice the plain mean: the step convolved with three 5-pixel boxes (radius 6).
TEST_F(KivFastBlurOperationTest, AlphaSaturatesAtHalfCoverage) {
    const auto leftHalf = [](int x, int) { return uint8_t(x < 30 ? 255 : 0); };
    const auto alpha = alphasOf(*blurred(60, 21, leftHalf, 6, 0.0, 1));
    std::vector<double> mean(60);
    for (int x = 0; x < 60; ++x) mean[std::size_t(x)] = x < 30 ? 1 : 0;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> next(60, 0);
        // Columns left of the picture count as covered here, unlike the darkened borders of the
        // real blur. The two agree only from x = 6, where three reaches of 2 no longer pass column
        // 0.
        for (int x = 0; x < 60; ++x)
            for (int i = x - 2; i <= x + 2; ++i)
                next[std::size_t(x)] += (i < 0 ? 1 : i < 60 ? mean[std::size_t(i)] : 0) / 5;
        mean = next;
    }
    // Row 10 of 21 is more than 6 rows from the top and bottom, so only x matters. At x = 30 the
    // mean is 53/125 = 0.424, giving 216; at x = 29 it is 0.576, which doubles past 1 and is cut
    // to 255.
    for (int x = 6; x < 60; ++x)
        EXPECT_NEAR(alpha[10 * 60 + x], std::min(255.0, 2 * 255 * mean[std::size_t(x)]), 2) << x;
    for (int x = 6; x < 30; ++x) EXPECT_EQ(alpha[10 * 60 + x], 255) << x;
}

TEST_F(KivFastBlurOperationTest, RectanglesFollowTheGaussianBlur) {
    auto op = KivFastBlurOperation::createOperation();
    op->setParameter(4.5, QStringLiteral("radius"));
    op->setParameter(CGPointMake(3.6, -2.4), QStringLiteral("sourceOffset"));
    const CGRect rect = CGRectMake(10, 20, 30, 40);
    EXPECT_TRUE(CGRectEqualToRect(op->destRectFromRect(rect), CGRectMake(10 - 5 - 3.6, 20 - 5 + 2.4, 40, 50)));
    // The source grows by the exact 4.5 but moves by whole pixels: 3.6 rounds to 4 and −2.4 to −2.
    EXPECT_TRUE(CGRectEqualToRect(op->sourceRectFromRect(rect, 1), CGRectMake(10 - 4.5 + 4, 20 - 4.5 - 2, 39, 49)));
    // The processing rectangle grows by ceil(4.5) = 5 and ignores the offset.
    EXPECT_TRUE(CGRectEqualToRect(op->processingRectFromRect(rect, 1), CGRectMake(5, 15, 40, 50)));
}

TEST_F(KivFastBlurOperationTest, OtherFormatsAreRefused) {
    auto op = KivFastBlurOperation::createOperation();
    op->setParameter(3.0, QStringLiteral("radius"));
    auto output = scratchOutput(8, 8);
    op->setInputStorage1(storageWithPixels(8, 8, KivPixelFormat::OneComponent8, std::vector<uint8_t>(64, 255), false));
    op->setOutputStorage(output);
    op->process();
    EXPECT_EQ(op->error().code(), KivEffectAlphaPixels::UnsupportedFormat);
    // The output must still hold its 0x77 fill in all 8 × 8 × 4 = 256 bytes.
    EXPECT_EQ(pixelsOf(*output), std::vector<uint8_t>(256, 0x77));
}

}  // namespace
