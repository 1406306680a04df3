#include "engine/graph/KivDistanceOperation.h"

#include "tests/engine/graph/DistanceReference.h"
#include "tests/engine/graph/EffectOperationTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A disc and a bar, wholly covered or wholly transparent, with a one-pixel gap
// and a one-pixel line to catch the searches' edges.
EffectPixel shape(int x, int y) {
    const double dx = x - 20.5, dy = y - 21.5;
    const bool disc = dx * dx + dy * dy <= 9.3 * 9.3;
    const bool bar = x >= 36 && x < 48 && y >= 8 && y < 30;
    const bool line = x == 34 && y >= 12 && y < 40;
    return {30, 60, 90, uint8_t(disc || bar || line ? 255 : 0)};
}

EffectPixel transparent(int, int) { return {0, 0, 0, 0}; }

// Only the alpha channel is the result (blue carries nothing).
std::vector<uint8_t> alphaOf(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> alpha;
    for (std::size_t i = 3; i < pixels.size(); i += 4) alpha.push_back(pixels[i]);
    return alpha;
}

// Every case runs as the programs and as the CPU loops that stand in for them
// on a software renderer.
class KivDistanceOperationTest : public EffectOperationTest, public testing::WithParamInterface<bool> {
protected:
    std::shared_ptr<KivDistanceOperation> distance() const {
        auto op = KivDistanceOperation::createOperation();
        op->setPixelLoopsOnTheCPU(GetParam());
        return op;
    }
};

TEST_P(KivDistanceOperationTest, FalloffMatchesTheBruteForceReference) {
    const int W = 64, H = 48;
    std::vector<DistanceCase> cases;
    for (const int level : {1, 2})
        for (const int radius : {1, 2, 3})
            for (const int position : {1, 2, 3})
                for (const double hardness : {0.0, 1.0}) cases.push_back({radius, hardness, position, 0, level});
    cases.push_back({6, 0.5, 1, 1, 1});
    cases.push_back({5, 1.0, 2, 1, 1});
    cases.push_back({7, 0.0, 3, 0, 1});
    // Radii wider than the picture: the nearest pixel may lie across all of it.
    cases.push_back({40, 0.0, 1, 0, 1});
    cases.push_back({40, 0.6, 2, 1, 1});
    cases.push_back({30, 0.0, 3, 0, 1});
    cases.push_back({25, 0.0, 1, 0, 2});
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " hardness " << c.hardness << " position "
                                        << c.position << " invert " << c.invertOutput << " level " << c.level);
        auto op = distance();
        op->setParameter(c.radius, QStringLiteral("radius"));
        op->setParameter(c.hardness, QStringLiteral("hardness"));
        op->setParameter(c.position, QStringLiteral("position"));
        op->setParameter(c.invertOutput, QStringLiteral("invertOutput"));
        auto input = storageOver(CGRectMake(0, 0, W, H), W, H, shape, c.level);
        const auto actual = alphaOf(runPhases(*op, input));
        input->cleanup();
        EXPECT_TRUE(testsupport::pixelBytesNear(actual, alphaOf(falloffReference(shape, W, H, c)), W, H, 1, 1));
    }
}

// Nothing covered: nothing within reach, so alpha 0 everywhere, 1 inverted.
TEST_P(KivDistanceOperationTest, TransparentInputGivesNoFalloff) {
    for (const int invert : {0, 1}) {
        auto op = distance();
        op->setParameter(4, QStringLiteral("radius"));
        op->setParameter(invert, QStringLiteral("invertOutput"));
        auto input = storageOver(CGRectMake(0, 0, 8, 8), 8, 8, transparent);
        const auto alpha = alphaOf(runPhases(*op, input));
        input->cleanup();
        EXPECT_EQ(alpha, std::vector<uint8_t>(64, invert == 1 ? 255 : 0));
    }
}

// Rendered tile by tile, a band around a shape crossing a tile corner shows no seam.
TEST_P(KivDistanceOperationTest, TilesMeetWithoutSeams) {
    const int W = 700, H = 600;
    const auto disc = [](int x, int y) -> EffectPixel {
        const double dx = x - 505.5, dy = y - 509.5;
        return {0, 0, 0, uint8_t(dx * dx + dy * dy <= 30.0 * 30.0 ? 255 : 0)};
    };
    auto op = distance();
    op->setParameter(12, QStringLiteral("radius"));
    op->setParameter(0.3, QStringLiteral("hardness"));
    auto whole = storageOver(CGRectMake(0, 0, W, H), W, H, disc);
    const auto expected = runPhases(*op, whole);
    whole->cleanup();
    EXPECT_TRUE(testsupport::pixelBytesNear(runTiled(*op, W, H, disc), expected, W, H, 4, 0));
}

class KivDistanceOperationRadiusTest : public EffectOperationTest {};

TEST_F(KivDistanceOperationRadiusTest, RadiiOneAndTwoKeepTheirSizeAtCoarserLevels) {
    auto op = KivDistanceOperation::createOperation();
    const std::vector<std::array<double, 3>> cases = {{1, 2, 1}, {2, 3, 2}, {3, 2, 1.5}, {3, 3, 0.75}, {8, 1, 8}};
    for (const auto& c : cases) {
        op->setParameter(int(c[0]), QStringLiteral("radius"));
        EXPECT_DOUBLE_EQ(op->levelRadius(int(c[1])), c[2]) << c[0] << " at level " << c[1];
    }
}

// Over soft edges a partly covered pixel counts its uncovered fraction further
// away. The programs take, along each row and column, the nearest pixel that is
// covered at all, the loops the nearest pixel of the picture: the two can pick
// different pixels, whose distances with the fraction differ by less than a
// pixel, so the falloffs agree within one pixel's step of it, 255 / (r + 1).
TEST_F(KivDistanceOperationRadiusTest, LoopsFollowTheProgramsOverSoftEdges) {
    const int W = 72, H = 60;
    const auto soft = [](int x, int y) -> EffectPixel {
        const double d = std::hypot(x - 30.3, (y - 27.8) * 1.3) - 14.0;
        return {10, 10, 10, uint8_t(std::lround(std::clamp(0.5 - d, 0.0, 1.0) * 255))};
    };
    for (const int position : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "position " << position);
        std::vector<uint8_t> results[2];
        for (const bool loops : {false, true}) {
            auto op = KivDistanceOperation::createOperation();
            op->setPixelLoopsOnTheCPU(loops);
            op->setParameter(9, QStringLiteral("radius"));
            op->setParameter(position, QStringLiteral("position"));
            auto input = storageOver(CGRectMake(0, 0, W, H), W, H, soft);
            results[loops ? 1 : 0] = alphaOf(runPhases(*op, input));
            input->cleanup();
        }
        const double reach = (position == 3 ? 9 / 2.0 : 9) + 1;
        EXPECT_TRUE(testsupport::pixelBytesNear(results[1], results[0], W, H, 1, int(std::ceil(255 / reach))));
    }
}

// Where the loops cannot run, here because the output is the input itself, the
// two programs run in turn through a storage between them: the same falloff.
TEST_F(KivDistanceOperationRadiusTest, ProgramsRunInTurnWhereTheLoopsCannot) {
    const int W = 64, H = 48;
    auto programs = KivDistanceOperation::createOperation();
    programs->setPixelLoopsOnTheCPU(false);
    auto loops = KivDistanceOperation::createOperation();
    loops->setPixelLoopsOnTheCPU(true);
    for (auto& op : {programs, loops}) op->setParameter(5, QStringLiteral("radius"));
    auto input = storageOver(CGRectMake(0, 0, W, H), W, H, shape);
    const auto expected = alphaOf(runPhases(*programs, input));
    ASSERT_EQ(loops->processingPhases(), 1);
    loops->setParameter(1, QStringLiteral("phase"));
    loops->setInputStorage1(input);
    loops->setOutputStorage(input);
    loops->setInputRect(CGRectMake(0, 0, W, H));
    loops->setOutputRect(CGRectMake(0, 0, W, H));
    loops->process();
    loops->setInputStorage1(nullptr);
    loops->setOutputStorage(nullptr);
    EXPECT_EQ(alphaOf(pixelsOf(*input)), expected);
    input->cleanup();
}

INSTANTIATE_TEST_SUITE_P(ProgramsAndLoops, KivDistanceOperationTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Loops" : "Programs"; });

}  // namespace
