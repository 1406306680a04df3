#include "engine/graph/KivDistanceOperation.h"

#include "tests/engine/graph/EffectOperationTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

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

struct DistanceCase {
    int radius;
    double hardness;
    int position;
    int invertOutput;
    int level;
};

// The falloff written out on its own: D is the Euclidean distance, found by
// trying every pixel, from the pixel to the nearest pixel of the measured
// region (covered for outside, transparent for inside; for a centred band the
// other side of the edge, with the pixels along the edge at 0). Then
// v = 1 − D / (r + 1), harder above 1 − hardness, anti-aliased over the last pixel.
std::vector<uint8_t> falloffReference(const EffectPixelAt& at, int w, int h, const DistanceCase& c) {
    const double levelRadius = c.radius > 2 ? c.radius / std::pow(2.0, c.level - 1) : c.radius;
    const double r = c.position == 3 ? levelRadius / 2 : levelRadius;
    const double reach = r + 1;
    const double smoothness = 1 - c.hardness;
    const auto covered = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && at(x, y)[3] == 255;
    };
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in = covered(x, y);
            double D = std::numeric_limits<double>::infinity();
            if (c.position == 3 && ((!in && (covered(x, y - 1) || covered(x, y + 1))) ||
                                    (in && (!covered(x - 1, y) || !covered(x + 1, y))))) {
                D = 0;
            } else {
                // Outside measures to covered pixels, inside to transparent ones; a
                // centred band measures to the other side.
                const bool wanted = c.position == 2 ? false : c.position == 3 ? !in : true;
                // Beyond r + 1 every distance gives 0: only a window around the pixel counts.
                const int window = int(std::ceil(reach)) + 1;
                for (int qy = std::max(0, y - window); qy < std::min(h, y + window + 1); ++qy)
                    for (int qx = std::max(0, x - window); qx < std::min(w, x + window + 1); ++qx)
                        if (covered(qx, qy) == wanted) D = std::min(D, std::hypot(double(qx - x), double(qy - y)));
            }
            double v = 1 - D / reach;
            v = v > smoothness ? 1 : (smoothness > 0 ? v / smoothness : 0);
            const double f = reach - D;
            if (f < 0) v = 0;
            else if (f < 1) v *= f;
            if (c.invertOutput == 1) v = 1 - v;
            const uint8_t alpha = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            out.insert(out.end(), {0, 0, 0, alpha});
        }
    return out;
}

// Only the alpha channel is the result (blue carries nothing).
std::vector<uint8_t> alphaOf(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> alpha;
    for (std::size_t i = 3; i < pixels.size(); i += 4) alpha.push_back(pixels[i]);
    return alpha;
}

class KivDistanceOperationTest : public EffectOperationTest {};

TEST_F(KivDistanceOperationTest, FalloffMatchesTheBruteForceReference) {
    const int W = 64, H = 48;
    std::vector<DistanceCase> cases;
    for (const int level : {1, 2})
        for (const int radius : {1, 2, 3})
            for (const int position : {1, 2, 3})
                for (const double hardness : {0.0, 1.0}) cases.push_back({radius, hardness, position, 0, level});
    cases.push_back({6, 0.5, 1, 1, 1});
    cases.push_back({5, 1.0, 2, 1, 1});
    cases.push_back({7, 0.0, 3, 0, 1});
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " hardness " << c.hardness << " position "
                                        << c.position << " invert " << c.invertOutput << " level " << c.level);
        auto op = KivDistanceOperation::createOperation();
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
TEST_F(KivDistanceOperationTest, TransparentInputGivesNoFalloff) {
    for (const int invert : {0, 1}) {
        auto op = KivDistanceOperation::createOperation();
        op->setParameter(4, QStringLiteral("radius"));
        op->setParameter(invert, QStringLiteral("invertOutput"));
        auto input = storageOver(CGRectMake(0, 0, 8, 8), 8, 8, transparent);
        const auto alpha = alphaOf(runPhases(*op, input));
        input->cleanup();
        EXPECT_EQ(alpha, std::vector<uint8_t>(64, invert == 1 ? 255 : 0));
    }
}

// Rendered tile by tile, a band around a shape crossing a tile corner shows no seam.
TEST_F(KivDistanceOperationTest, TilesMeetWithoutSeams) {
    const int W = 700, H = 600;
    const auto disc = [](int x, int y) -> EffectPixel {
        const double dx = x - 505.5, dy = y - 509.5;
        return {0, 0, 0, uint8_t(dx * dx + dy * dy <= 30.0 * 30.0 ? 255 : 0)};
    };
    auto op = KivDistanceOperation::createOperation();
    op->setParameter(12, QStringLiteral("radius"));
    op->setParameter(0.3, QStringLiteral("hardness"));
    auto whole = storageOver(CGRectMake(0, 0, W, H), W, H, disc);
    const auto expected = runPhases(*op, whole);
    whole->cleanup();
    EXPECT_TRUE(testsupport::pixelBytesNear(runTiled(*op, W, H, disc), expected, W, H, 4, 0));
}

TEST_F(KivDistanceOperationTest, RadiiOneAndTwoKeepTheirSizeAtCoarserLevels) {
    auto op = KivDistanceOperation::createOperation();
    const std::vector<std::array<double, 3>> cases = {{1, 2, 1}, {2, 3, 2}, {3, 2, 1.5}, {3, 3, 0.75}, {8, 1, 8}};
    for (const auto& c : cases) {
        op->setParameter(int(c[0]), QStringLiteral("radius"));
        EXPECT_DOUBLE_EQ(op->levelRadius(int(c[1])), c[2]) << c[0] << " at level " << c[1];
    }
}

}  // namespace
