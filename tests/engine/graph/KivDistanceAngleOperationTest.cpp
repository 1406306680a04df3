#include "engine/graph/KivDistanceAngleOperation.h"

#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/BevelReference.h"
#include "tests/engine/graph/EffectOperationTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Every case runs as the program and with the CPU loops that stand in for its
// first two phases on a software renderer.
class KivDistanceAngleOperationTest : public EffectOperationTest, public testing::WithParamInterface<bool> {
protected:
    static std::shared_ptr<KivDistanceAngleOperation> bevel(int radius, int blurRadius) {
        auto op = KivDistanceAngleOperation::createOperation();
        op->setPixelLoopsOnTheCPU(GetParam());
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
TEST_P(KivDistanceAngleOperationTest, TilesMeetWithoutSeams) {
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

// The shading of an 8-bit shape, read from the shadow (red) and highlight
// (green) channels, against the phases worked out on the CPU pixel by pixel:
// within 2/255, as the programs round between phases where the reference
// keeps its values in bytes too.
TEST_P(KivDistanceAngleOperationTest, ShadingMatchesTheCPUReference) {
    const int W = 80, H = 64;
    const auto shape = [](int x, int y) -> EffectPixel {
        const double dx = x - 30.5, dy = y - 31.5;
        const bool disc = dx * dx + dy * dy <= 17.2 * 17.2;
        const bool bar = x >= 52 && x < 68 && y >= 10 && y < 50;
        return {200, 100, 50, uint8_t(disc || bar ? 255 : 0)};
    };
    for (const int position : {1, 2})
        for (const int radius : {2, 5})
            for (const int blurRadius : {0, 3}) {
                SCOPED_TRACE(testing::Message() << "position " << position << " radius " << radius << " blur "
                                                << blurRadius);
                BevelSettings settings;
                settings.radius = radius;
                settings.blurRadius = blurRadius;
                settings.position = position;
                settings.angle = 2.1;
                settings.offset = 0.2;
                settings.contrast = 0.5;
                settings.hardEdges = true;
                settings.shadowsOpacity = 0.9;
                settings.highlightsOpacity = 0.8;
                const auto shading = BevelReference::shade(
                    [&](int x, int y) { return shape(x, y)[3] / 255.0; }, W, H, settings);
                std::vector<uint8_t> expected;
                for (const auto& [shadow, highlight] : shading)
                    expected.insert(expected.end(), {uint8_t(std::lround(shadow * 255)),
                                                     uint8_t(std::lround(highlight * 255)), 0, 255});

                auto op = bevel(radius, blurRadius);
                op->setParameter(position, QStringLiteral("position"));
                // Drawn with the same transparent margin the reference works in.
                const int margin = 2 * (radius + 4 * blurRadius + 4);
                auto input = storageOver(CGRectMake(-margin, -margin, W + 2 * margin, H + 2 * margin), W, H, shape);
                const auto pixels = runPhases(*op, input);
                input->cleanup();
                std::vector<uint8_t> actual;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const std::size_t at = (std::size_t(y + margin) * std::size_t(W + 2 * margin) + std::size_t(x + margin)) * 4;
                        actual.insert(actual.end(), {pixels[at], pixels[at + 1], 0, 255});
                    }
                EXPECT_TRUE(testsupport::pixelBytesNear(actual, expected, W, H, 4, 2));
            }
}

// Without a blur the program's shading ends in phase 5; a blur radius of 30
// adds the sixth phase and a 32-texel curve. The loops do the first two in one.
TEST_P(KivDistanceAngleOperationTest, BlurRadiusSetsPhasesAndCurve) {
    auto op = bevel(5, 0);
    const int fewer = GetParam() ? 1 : 0;
    EXPECT_EQ(op->processingPhases(), 5 - fewer);
    op->setParameter(30, QStringLiteral("blurRadius"));
    EXPECT_EQ(op->processingPhases(), 6 - fewer);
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
TEST_P(KivDistanceAngleOperationTest, VanishingBlurShadesOnce) {
    const auto disc = [](int x, int y) -> EffectPixel {
        const double dx = x - 30.5, dy = y - 28.5;
        return {0, 0, 0, uint8_t(dx * dx + dy * dy <= 14.0 * 14.0 ? 255 : 0)};
    };
    auto input = storageOver(CGRectMake(0, 0, 64, 64), 64, 64, disc, 5);
    auto unblurred = bevel(64, 0);
    auto vanishing = bevel(64, 1);
    ASSERT_EQ(vanishing->processingPhases(), unblurred->processingPhases() + 1);
    EXPECT_EQ(runPhases(*vanishing, input), runPhases(*unblurred, input));
    input->cleanup();
}

INSTANTIATE_TEST_SUITE_P(ProgramAndLoops, KivDistanceAngleOperationTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Loops" : "Program"; });

}  // namespace
