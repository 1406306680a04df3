#include "engine/graph/KivDistanceAngleOperation.h"

#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/EffectOperationTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KivDistanceAngleOperationTest : public EffectOperationTest {
protected:
    static std::shared_ptr<KivDistanceAngleOperation> bevel(int radius, int blurRadius) {
        auto op = KivDistanceAngleOperation::createOperation();
        op->setParameter(radius, QStringLiteral("radius"));
        op->setParameter(blurRadius, QStringLiteral("blurRadius"));
        op->setParameter(1, QStringLiteral("position"));
        op->setParameter(2.1, QStringLiteral("angle"));
        op->setParameter(0.2, QStringLiteral("offset"));
        op->setParameter(0.5, QStringLiteral("contrast"));
        op->setParameter(1, QStringLiteral("hardEdges"));
        op->setParameter(0.9, QStringLiteral("shadowsOpacity"));
        op->setParameter(0.8, QStringLiteral("highlightsOpacity"));
        return op;
    }
};

// A disc straddling the corner where four 512-pixel tiles meet, bevelled tile by
// tile, equals the disc bevelled in one storage: every phase's reach is inside
// the rectangles the operation asks for.
TEST_F(KivDistanceAngleOperationTest, TilesMeetWithoutSeams) {
    const int W = 640, H = 620;
    const auto disc = [](int x, int y) -> EffectPixel {
        const double dx = x - 509.5, dy = y - 515.5;
        return {0, 0, 0, uint8_t(dx * dx + dy * dy <= 24.0 * 24.0 ? 255 : 0)};
    };
    for (const int position : {1, 2}) {
        for (const int blurRadius : {0, 16}) {
            SCOPED_TRACE(testing::Message() << "position " << position << " blur " << blurRadius);
            auto op = bevel(4, blurRadius);
            op->setParameter(position, QStringLiteral("position"));
            auto whole = storageOver(CGRectMake(0, 0, W, H), W, H, disc);
            const auto expected = runPhases(*op, whole);
            whole->cleanup();
            // The shading is there at all: some shadow and some highlight.
            bool shadow = false, highlight = false;
            for (std::size_t i = 0; i < expected.size(); i += 4) {
                shadow = shadow || expected[i] > 40;
                highlight = highlight || expected[i + 1] > 40;
            }
            EXPECT_TRUE(shadow && highlight);
            EXPECT_TRUE(testsupport::pixelBytesNear(runTiled(*op, W, H, disc), expected, W, H, 4, 0));
        }
    }
}

// Without a blur the shading ends in phase 5; a blur radius of 30 adds the
// sixth phase and a 32-texel curve.
TEST_F(KivDistanceAngleOperationTest, BlurRadiusSetsPhasesAndCurve) {
    auto op = bevel(5, 0);
    EXPECT_EQ(op->processingPhases(), 5);
    op->setParameter(30, QStringLiteral("blurRadius"));
    EXPECT_EQ(op->processingPhases(), 6);
    const auto curve = op->gaussCurveStorage();
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->width(), 32);
    EXPECT_EQ(curve->name(), QStringLiteral("Gauss Curve"));
    EXPECT_EQ(op->gaussCurveStorage(), curve);  // kept while the scaled radius stays
    auto levelTwo = KivStorage2::initWithSize(CGSizeMake(4, 4), std::nullopt, 5);
    levelTwo->setLevel(2);
    op->setInputStorage1(levelTwo);
    EXPECT_EQ(op->gaussCurveStorage()->width(), 16);  // radius 15
    op->setInputStorage1(nullptr);
}

// At a level where the blur radius scales below a tenth of a pixel the sixth
// phase has nothing to blur, and the shading of phase 5 is kept as it is.
TEST_F(KivDistanceAngleOperationTest, VanishingBlurShadesOnce) {
    const auto disc = [](int x, int y) -> EffectPixel {
        const double dx = x - 30.5, dy = y - 28.5;
        return {0, 0, 0, uint8_t(dx * dx + dy * dy <= 14.0 * 14.0 ? 255 : 0)};
    };
    auto input = storageOver(CGRectMake(0, 0, 64, 64), 64, 64, disc, 5);
    auto unblurred = bevel(64, 0);
    auto vanishing = bevel(64, 1);
    ASSERT_EQ(vanishing->processingPhases(), 6);
    EXPECT_EQ(runPhases(*vanishing, input), runPhases(*unblurred, input));
    input->cleanup();
}

}  // namespace
