#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/storage/KivStorageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// A mask of one byte per pixel, rows packed.
struct Figure {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    uint8_t& at(int x, int y) { return pixels[size_t(y * width + x)]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y * width + x)]; }
    KivMaskPlane plane() { return {pixels.data(), width, height, width}; }
};

// A selection with a hard block touching the top edge, a soft disc, a thin
// line and a lone pixel: corners, curves, a feature thinner than the radii and
// the mask's own border.
Figure smallFigure() {
    Figure figure{37, 29, std::vector<uint8_t>(size_t(37 * 29), 0)};
    for (int y = 0; y < 9; ++y)
        for (int x = 3; x < 15; ++x) figure.at(x, y) = 255;
    for (int y = 0; y < figure.height; ++y)
        for (int x = 0; x < figure.width; ++x) {
            const double d = std::hypot(x - 26.0, y - 17.0);
            if (d < 7) figure.at(x, y) = uint8_t(std::clamp(255 - int(d * 30), 0, 255));
        }
    for (int x = 2; x < 20; ++x) figure.at(x, 22) = figure.at(x, 23) = 200;
    figure.at(33, 2) = 128;
    return figure;
}

// A mask wide enough for large stretches of one value away from any edge: a
// large frame touching the top border with a hole in it, a soft disc cut by the
// right border, a two-pixel line, a lone pixel and a patch of checks, among
// wide empty parts.
Figure largeFigure() {
    Figure figure{260, 214, std::vector<uint8_t>(size_t(260 * 214), 0)};
    for (int y = 0; y < 190; ++y)
        for (int x = 25; x < 230; ++x)
            if (x < 40 || x >= 80 || y < 60 || y >= 100) figure.at(x, y) = 255;
    for (int y = 0; y < figure.height; ++y)
        for (int x = 0; x < figure.width; ++x) {
            const double d = std::hypot(x - 255.0, y - 40.0);
            if (d < 18) figure.at(x, y) = uint8_t(std::clamp(int((18 - d) * 40), 0, 255));
        }
    for (int x = 150; x < 200; ++x) figure.at(x, 200) = figure.at(x, 201) = 200;
    figure.at(245, 120) = 130;
    for (int y = 195; y < 212; ++y)
        for (int x = 2; x < 30; ++x) figure.at(x, y) = (x + y) % 2 ? 255 : 40;
    return figure;
}

// The Euclidean distance from (x, y) to the nearest pixel that is selected (or
// unselected), by looking at every pixel within `reach`; beyond the mask
// nothing is selected. Past the reach the distance is infinite.
double nearest(const Figure& mask, int x, int y, bool toUnselected, int reach) {
    double best = 1e9;
    for (int qy = y - reach; qy <= y + reach; ++qy)
        for (int qx = x - reach; qx <= x + reach; ++qx) {
            const bool outside = qx < 0 || qy < 0 || qx >= mask.width || qy >= mask.height;
            const bool selected = !outside && mask.at(qx, qy) >= 128;
            if (selected != toUnselected) best = std::min(best, std::hypot(qx - x, qy - y));
        }
    return best;
}

// Full up to the reach, falling linearly to none one pixel further.
double falloff(double reach, double distance) { return std::clamp(reach + 1 - distance, 0.0, 1.0); }

std::vector<uint8_t> reference(const Figure& mask, int radius, KivMaskDistance position) {
    std::vector<uint8_t> out(mask.pixels.size());
    // Every distance past the rim gives the same level.
    const int reach = radius + 2;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const bool inside = mask.at(x, y) >= 128;
            double value = 0;
            switch (position) {
                case KivMaskDistance::Outside: value = falloff(radius, nearest(mask, x, y, false, reach)); break;
                case KivMaskDistance::Inside: value = 1 - falloff(radius, nearest(mask, x, y, true, reach)); break;
                case KivMaskDistance::Centre:
                    value = falloff(radius / 2.0, nearest(mask, x, y, inside, reach));
                    break;
            }
            out[size_t(y * mask.width + x)] = uint8_t(std::lround(255 * value));
        }
    return out;
}

struct DistanceCase {
    const char* name;
    KivMaskDistance position;
    int radius;
    bool large;
};

class KivDistanceMaskTest : public ::testing::TestWithParam<DistanceCase> {
protected:
    void TearDown() override { KivStorageManager::sharedInstance().setCpuCores(1); }
};

// The exact distance transform on one core and on bands of rows over three,
// against the distance to every pixel, within one step of the byte. The large
// figure has wide stretches of one value, inside and outside, that the pass
// settles without measuring.
TEST_P(KivDistanceMaskTest, MatchesTheDistanceToEveryPixel) {
    const DistanceCase& c = GetParam();
    const Figure source = c.large ? largeFigure() : smallFigure();
    const auto expected = reference(source, c.radius, c.position);
    for (const int cores : {1, 3}) {
        KivStorageManager::sharedInstance().setCpuCores(cores);
        Figure figure = source;
        KivDistanceMask(figure.plane(), c.radius, c.position);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(figure.pixels[i], expected[i], 1)
                << "at " << i % size_t(source.width) << ", " << i / size_t(source.width) << " on " << cores
                << " cores";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KivDistanceMaskTest,
                         ::testing::Values(DistanceCase{"expand1", KivMaskDistance::Outside, 1, false},
                                           DistanceCase{"expand6", KivMaskDistance::Outside, 6, false},
                                           DistanceCase{"contract0", KivMaskDistance::Inside, 0, false},
                                           DistanceCase{"contract3", KivMaskDistance::Inside, 3, false},
                                           DistanceCase{"border4", KivMaskDistance::Centre, 4, false},
                                           DistanceCase{"border7", KivMaskDistance::Centre, 7, false},
                                           DistanceCase{"expandPastTheMask", KivMaskDistance::Outside, 70, false},
                                           DistanceCase{"largeExpand10", KivMaskDistance::Outside, 10, true},
                                           DistanceCase{"largeContract10", KivMaskDistance::Inside, 10, true},
                                           DistanceCase{"largeBorder10", KivMaskDistance::Centre, 10, true},
                                           DistanceCase{"largeExpand23", KivMaskDistance::Outside, 23, true},
                                           DistanceCase{"largeContract33", KivMaskDistance::Inside, 33, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Smooth is a contract and an expand by the same radius: the two-pixel line
// disappears and the block stays where it was, corners rounded.
TEST(KivDistanceMask, ContractThenExpandRemovesWhatIsThinnerThanTwiceTheRadius) {
    Figure figure = smallFigure();
    KivDistanceMask(figure.plane(), 2, KivMaskDistance::Inside);
    KivDistanceMask(figure.plane(), 2, KivMaskDistance::Outside);
    for (int x = 2; x < 20; ++x) EXPECT_LT(figure.at(x, 22), 128) << x;
    EXPECT_EQ(figure.at(9, 4), 255);
    EXPECT_LT(figure.at(33, 2), 128);
}

// Smooth plans its expand from the block ranges its contract leaves: it gives
// what the two passes give one after the other, at radii within one block and
// reaching across several, on one core and on three.
TEST(KivSmoothMask, MatchesAContractThenAnExpand) {
    for (const auto& [large, radius] : {std::pair{false, 2}, std::pair{true, 3}, std::pair{true, 10}, std::pair{true, 40}}) {
        Figure expected = large ? largeFigure() : smallFigure();
        const Figure source = expected;
        KivDistanceMask(expected.plane(), radius, KivMaskDistance::Inside);
        KivDistanceMask(expected.plane(), radius, KivMaskDistance::Outside);
        for (const int cores : {1, 3}) {
            KivStorageManager::sharedInstance().setCpuCores(cores);
            Figure figure = source;
            KivSmoothMask(figure.plane(), radius);
            EXPECT_EQ(figure.pixels, expected.pixels) << "radius " << radius << " on " << cores << " cores";
        }
    }
    KivStorageManager::sharedInstance().setCpuCores(1);
}

// Feathering of the source by the separable sum of the curve's weights, in
// doubles, with zeros or the edge pixels beyond the mask: the expected value of
// each pixel before rounding.
std::vector<double> featherReference(const Figure& source, int radius, bool clampEdges) {
    float curveSum = 0;
    const auto weights = KivGaussianWeights(float(radius), &curveSum);
    const double divider = 2 * curveSum + 1;
    const int taps = int(weights.size());
    const auto value = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= source.width || y >= source.height) {
            if (!clampEdges) return 0;
            x = std::clamp(x, 0, source.width - 1), y = std::clamp(y, 0, source.height - 1);
        }
        return source.at(x, y);
    };
    // The rows' sums, then the sums of those down the columns.
    std::vector<double> rows(size_t(source.width) * size_t(source.height + 2 * taps));
    for (int y = -taps; y < source.height + taps; ++y)
        for (int x = 0; x < source.width; ++x) {
            double sum = 0;
            for (int i = 1 - taps; i < taps; ++i) sum += weights[size_t(std::abs(i))] * value(x + i, y);
            rows[size_t(y + taps) * size_t(source.width) + size_t(x)] = sum;
        }
    std::vector<double> expected(source.pixels.size());
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            double sum = 0;
            for (int j = 1 - taps; j < taps; ++j)
                sum += weights[size_t(std::abs(j))] * rows[size_t(y + j + taps) * size_t(source.width) + size_t(x)];
            expected[size_t(y * source.width + x)] = sum / (divider * divider);
        }
    return expected;
}

// Feathering with zeros or the edge pixels beyond the mask, on bands of rows,
// against the separable sum of the curve's weights; the large figure at a
// radius whose taps reach across several of the stretches of one value, and at
// one whose reach spans several of the blocks and cells the loops plan by; and
// with a band of rows whose pixels nearly all differ from their neighbours,
// edge to edge, among rows of a few changes of value.
TEST(KivBlurMask, MatchesTheSeparableSumOfTheWeights) {
    enum class Kind { Small, Large, LargeInverted, LargeWithNoise };
    for (const auto& [kind, radius] : {std::pair{Kind::Small, 3}, std::pair{Kind::Large, 12}, std::pair{Kind::Large, 45},
                                       std::pair{Kind::LargeInverted, 45}, std::pair{Kind::LargeWithNoise, 45}}) {
        Figure source = kind == Kind::Small ? smallFigure() : largeFigure();
        if (kind == Kind::LargeInverted)
            for (uint8_t& pixel : source.pixels) pixel = uint8_t(255 - pixel);
        if (kind == Kind::LargeWithNoise)
            for (int y = 120; y < 136; ++y)
                for (int x = 0; x < source.width; ++x) source.at(x, y) = uint8_t((x * 37 + y * 11 + x * x) % 256);
        for (const bool clampEdges : {false, true}) {
            const std::vector<double> reference = featherReference(source, radius, clampEdges);
            for (const int cores : {1, 3}) {
                KivStorageManager::sharedInstance().setCpuCores(cores);
                Figure figure = source;
                KivBlurMask(figure.plane(), radius, clampEdges);
                for (int y = 0; y < source.height; ++y)
                    for (int x = 0; x < source.width; ++x) {
                        const double expected = reference[size_t(y * source.width + x)];
                        ASSERT_NEAR(figure.at(x, y), expected, 1)
                            << x << ", " << y << (clampEdges ? " clamped" : " zeros") << " on " << cores
                            << " cores, radius " << radius;
                        // Blocks are settled whole as 0 or 255: those bytes must round the
                        // reference, a little way from either end is not at the end.
                        const int byte = figure.at(x, y);
                        ASSERT_TRUE((byte != 0 && byte != 255) || std::abs(byte - expected) < 0.5 + 1e-3)
                            << byte << " for " << expected << " at " << x << ", " << y << " radius " << radius;
                    }
            }
        }
    }
    KivStorageManager::sharedInstance().setCpuCores(1);
}

// The loops settle a 32-pixel block without computing it when nothing but one
// value lies within the reach around it, measured in 8-pixel cells. A line
// just inside the reach on each side of the middle block of a blank mask, at
// a radius whose reach is under a cell and at one whose reach ends in the
// second cell out, must still reach the block.
TEST(KivBlurMask, ReachesBlocksFromTheFarthestCellsWithinTheReach) {
    enum class Side { Above, Below, Left, Right };
    for (const auto& [radius, distance] : {std::pair{3, 1}, std::pair{12, 9}})
        for (const Side side : {Side::Above, Side::Below, Side::Left, Side::Right}) {
            Figure figure{96, 96, std::vector<uint8_t>(size_t(96 * 96), 0)};
            for (int i = 0; i < 96; ++i) {
                if (side == Side::Above) figure.at(i, 32 - distance) = 255;
                if (side == Side::Below) figure.at(i, 63 + distance) = 255;
                if (side == Side::Left) figure.at(32 - distance, i) = 255;
                if (side == Side::Right) figure.at(63 + distance, i) = 255;
            }
            const std::vector<double> reference = featherReference(figure, radius, false);
            double inBlock = 0;
            for (int y = 32; y < 64; ++y)
                for (int x = 32; x < 64; ++x) inBlock = std::max(inBlock, reference[size_t(y * 96 + x)]);
            ASSERT_GT(inBlock, 1.5) << "the line must reach the block, radius " << radius;
            KivBlurMask(figure.plane(), radius, false);
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 96; ++x)
                    ASSERT_NEAR(figure.at(x, y), reference[size_t(y * 96 + x)], 1)
                        << x << ", " << y << " radius " << radius << " side " << int(side);
        }
    KivStorageManager::sharedInstance().setCpuCores(1);
}

}  // namespace
