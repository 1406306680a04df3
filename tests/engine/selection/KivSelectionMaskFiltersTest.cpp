#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/storage/KivStorageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 29;

// A selection with a hard block touching the top edge, a soft disc, a thin
// line and a lone pixel: corners, curves, a feature thinner than the radii and
// the mask's own border.
std::vector<uint8_t> figure() {
    std::vector<uint8_t> pixels(size_t(kWidth * kHeight), 0);
    auto at = [&](int x, int y) -> uint8_t& { return pixels[size_t(y * kWidth + x)]; };
    for (int y = 0; y < 9; ++y)
        for (int x = 3; x < 15; ++x) at(x, y) = 255;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x - 26.0, y - 17.0);
            if (d < 7) at(x, y) = uint8_t(std::clamp(255 - int(d * 30), 0, 255));
        }
    for (int x = 2; x < 20; ++x) at(x, 22) = at(x, 23) = 200;
    at(33, 2) = 128;
    return pixels;
}

// The Euclidean distance from (x, y) to the nearest pixel that is selected (or
// unselected), by looking at every pixel; beyond the mask nothing is selected.
double nearest(const std::vector<uint8_t>& mask, int x, int y, bool toUnselected) {
    double best = 1e9;
    for (int qy = -1; qy <= kHeight; ++qy)
        for (int qx = -1; qx <= kWidth; ++qx) {
            const bool outside = qx < 0 || qy < 0 || qx >= kWidth || qy >= kHeight;
            const bool selected = !outside && mask[size_t(qy * kWidth + qx)] >= 128;
            if (selected != toUnselected) best = std::min(best, std::hypot(qx - x, qy - y));
        }
    return best;
}

// Full up to the reach, falling linearly to none one pixel further.
double falloff(double reach, double distance) { return std::clamp(reach + 1 - distance, 0.0, 1.0); }

std::vector<uint8_t> reference(const std::vector<uint8_t>& mask, int radius, KivMaskDistance position) {
    std::vector<uint8_t> out(mask.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = mask[size_t(y * kWidth + x)] >= 128;
            double value = 0;
            switch (position) {
                case KivMaskDistance::Outside: value = falloff(radius, nearest(mask, x, y, false)); break;
                case KivMaskDistance::Inside: value = 1 - falloff(radius, nearest(mask, x, y, true)); break;
                case KivMaskDistance::Centre: value = falloff(radius / 2.0, nearest(mask, x, y, inside)); break;
            }
            out[size_t(y * kWidth + x)] = uint8_t(std::lround(255 * value));
        }
    return out;
}

struct DistanceCase {
    const char* name;
    KivMaskDistance position;
    int radius;
};

class KivDistanceMaskTest : public ::testing::TestWithParam<DistanceCase> {
protected:
    void TearDown() override { KivStorageManager::sharedInstance().setCpuCores(1); }
};

// The exact distance transform on one core and on bands of rows over three,
// against the distance to every pixel, within one step of the byte.
TEST_P(KivDistanceMaskTest, MatchesTheDistanceToEveryPixel) {
    const DistanceCase& c = GetParam();
    const auto source = figure();
    const auto expected = reference(source, c.radius, c.position);
    for (const int cores : {1, 3}) {
        KivStorageManager::sharedInstance().setCpuCores(cores);
        std::vector<uint8_t> pixels = source;
        KivDistanceMask({pixels.data(), kWidth, kHeight, kWidth}, c.radius, c.position);
        for (int i = 0; i < kWidth * kHeight; ++i)
            ASSERT_NEAR(pixels[size_t(i)], expected[size_t(i)], 1)
                << "at " << i % kWidth << ", " << i / kWidth << " on " << cores << " cores";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KivDistanceMaskTest,
                         ::testing::Values(DistanceCase{"expand1", KivMaskDistance::Outside, 1},
                                           DistanceCase{"expand6", KivMaskDistance::Outside, 6},
                                           DistanceCase{"contract0", KivMaskDistance::Inside, 0},
                                           DistanceCase{"contract3", KivMaskDistance::Inside, 3},
                                           DistanceCase{"border4", KivMaskDistance::Centre, 4},
                                           DistanceCase{"border7", KivMaskDistance::Centre, 7},
                                           DistanceCase{"expandPastTheMask", KivMaskDistance::Outside, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// Smooth is a contract and an expand by the same radius: the two-pixel line
// disappears and the block stays where it was, corners rounded.
TEST(KivDistanceMask, ContractThenExpandRemovesWhatIsThinnerThanTwiceTheRadius) {
    std::vector<uint8_t> pixels = figure();
    const KivMaskPlane plane{pixels.data(), kWidth, kHeight, kWidth};
    KivDistanceMask(plane, 2, KivMaskDistance::Inside);
    KivDistanceMask(plane, 2, KivMaskDistance::Outside);
    for (int x = 2; x < 20; ++x) EXPECT_LT(pixels[size_t(22 * kWidth + x)], 128) << x;
    EXPECT_EQ(pixels[size_t(4 * kWidth + 9)], 255);
    EXPECT_LT(pixels[size_t(2 * kWidth + 33)], 128);
}

// Feathering with zeros or the edge pixels beyond the mask, on bands of rows,
// against the separable sum of the curve's weights.
TEST(KivBlurMask, MatchesTheSeparableSumOfTheWeights) {
    constexpr int kRadius = 3;
    float curveSum = 0;
    const auto weights = KivGaussianWeights(kRadius, &curveSum);
    const double divider = 2 * curveSum + 1;
    const int taps = int(weights.size());
    const auto source = figure();
    for (const bool clampEdges : {false, true})
        for (const int cores : {1, 3}) {
            KivStorageManager::sharedInstance().setCpuCores(cores);
            std::vector<uint8_t> pixels = source;
            KivBlurMask({pixels.data(), kWidth, kHeight, kWidth}, kRadius, clampEdges);
            const auto value = [&](int x, int y) -> double {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
                    if (!clampEdges) return 0;
                    x = std::clamp(x, 0, kWidth - 1), y = std::clamp(y, 0, kHeight - 1);
                }
                return source[size_t(y * kWidth + x)];
            };
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    double sum = 0;
                    for (int j = 1 - taps; j < taps; ++j)
                        for (int i = 1 - taps; i < taps; ++i)
                            sum += weights[size_t(std::abs(i))] * weights[size_t(std::abs(j))] * value(x + i, y + j);
                    ASSERT_NEAR(pixels[size_t(y * kWidth + x)], sum / (divider * divider), 1)
                        << x << ", " << y << (clampEdges ? " clamped" : " zeros") << " on " << cores << " cores";
                }
        }
    KivStorageManager::sharedInstance().setCpuCores(1);
}

}  // namespace
