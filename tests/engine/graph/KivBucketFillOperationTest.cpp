#include "engine/graph/KivBucketFillOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPrepareToBucketFillOperation.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

class KivBucketFillOperationTest : public GraphTest {
protected:
    struct Fill {
        std::vector<uint8_t> mask;
        CGRect rect;
    };

    // Floods a distance map of width × height bytes and returns the mask.
    Fill fill(const std::vector<uint8_t>& distances, int width, int height, int tolerance, bool contiguous, int edge,
              CGPoint seed, int cores = 1) {
        KivStorageManager::sharedInstance().setCpuCores(cores);
        const auto input = storageWithPixels(width, height, KivPixelFormat::OneComponent8, distances, false);
        const auto output = storageWithPixels(width, height, KivPixelFormat::OneComponent8,
                                              std::vector<uint8_t>(distances.size(), 7), false);
        const auto op = KivBucketFillOperation::createOperation();
        op->setParameter(tolerance, KivParameterKey::tolerance);
        op->setParameter(contiguous, KivParameterKey::contiguous);
        op->setParameter(edge, KivParameterKey::edge);
        op->setParameter(seed.x, KivParameterKey::seedX);
        op->setParameter(seed.y, KivParameterKey::seedY);
        op->setInputStorage1(input);
        op->setOutputStorage(output);
        op->process();
        Fill result{pixelsOf(*output), op->filledRect()};
        input->cleanup();
        output->cleanup();
        return result;
    }
};

struct RowCase {
    const char* name;
    std::vector<uint8_t> distances;
    int tolerance;
    bool contiguous;
    int edge;
    double seedX;
    std::vector<uint8_t> expected;
    CGRect rect;
    // The filled rectangle of the transposed case when it is not the row's
    // transposed: only the rows' spans count, and a column's smart edge widens
    // the span of the column alone at its far end.
    std::optional<CGRect> columnRect = std::nullopt;
};

class KivBucketFillRowTest : public KivBucketFillOperationTest, public ::testing::WithParamInterface<RowCase> {};

// Each case runs along a row and, transposed, down a column, so that both
// directions of every pass are taken.
TEST_P(KivBucketFillRowTest, FillsTheRowAndTheColumn) {
    const RowCase& c = GetParam();
    const int n = int(c.distances.size());
    const Fill row = fill(c.distances, n, 1, c.tolerance, c.contiguous, c.edge, CGPointMake(c.seedX, 0));
    EXPECT_EQ(row.mask, c.expected);
    EXPECT_TRUE(CGRectEqualToRect(row.rect, c.rect)) << row.rect.origin.x << " " << row.rect.size.width;

    const Fill column = fill(c.distances, 1, n, c.tolerance, c.contiguous, c.edge, CGPointMake(0, c.seedX));
    EXPECT_EQ(column.mask, c.expected);
    const CGRect transposed = c.columnRect ? *c.columnRect
                              : CGRectIsNull(c.rect) ? CGRectNull
                                                     : CGRectMake(c.rect.origin.y, c.rect.origin.x, c.rect.size.height,
                                                                  c.rect.size.width);
    EXPECT_TRUE(CGRectEqualToRect(column.rect, transposed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivBucketFillRowTest,
    ::testing::Values(
        RowCase{"contiguousStopsAtAFarPixel", {0, 0, 50, 0, 0}, 10, true, KivFillEdgeHard, 0, {255, 255, 0, 0, 0},
                CGRectMake(0, 0, 2, 1)},
        RowCase{"byColourTakesEveryClosePixel", {0, 0, 50, 0, 0}, 10, false, KivFillEdgeHard, 0,
                {255, 255, 0, 255, 255}, CGRectMake(0, 0, 5, 1)},
        RowCase{"antialiasSoftensTheNeighbour", {0, 0, 50, 0, 0}, 10, true, KivFillEdgeAntialias, 0,
                {255, 255, 215, 0, 0}, CGRectMake(0, 0, 3, 1)},
        RowCase{"smartClimbsTheRisingFringe", {0, 0, 20, 40, 30, 0}, 10, true, KivFillEdgeSmart, 0,
                {255, 255, 255, 255, 0, 0}, CGRectMake(0, 0, 5, 1), CGRectMake(0, 0, 1, 4)},
        RowCase{"theToleranceItselfIsFilled", {10, 11, 10}, 10, false, KivFillEdgeHard, 0, {255, 0, 255},
                CGRectMake(0, 0, 3, 1)},
        RowCase{"theSeedIsAlwaysFilled", {60, 50, 60}, 10, true, KivFillEdgeHard, 1, {0, 255, 0},
                CGRectMake(1, 0, 1, 1)},
        RowCase{"aSeedInsideARunFillsBothWays", {60, 0, 0, 0, 0, 60}, 0, true, KivFillEdgeHard, 3.7,
                {0, 255, 255, 255, 255, 0}, CGRectMake(1, 0, 4, 1)},
        RowCase{"nothingCloseFillsNothing", {50, 50}, 10, false, KivFillEdgeHard, 0, {0, 0}, CGRectNull},
        RowCase{"aSeedBeforeTheImageFillsNothing", {0, 0, 0}, 10, true, KivFillEdgeAntialias, -1, {0, 0, 0},
                CGRectNull},
        RowCase{"aSeedPastTheImageFillsNothing", {0, 0, 0}, 10, true, KivFillEdgeSmart, 3, {0, 0, 0}, CGRectNull}),
    [](const auto& info) { return std::string(info.param.name); });

// A drawn figure: distance 255 on a box outline with a gap, a one-pixel
// diagonal wall (which a fill moving only sideways and up and down cannot
// cross) and a soft ramp of distances around the tolerance.
std::vector<uint8_t> figure(int w, int h) {
    std::vector<uint8_t> d(static_cast<std::size_t>(w * h), 0);
    auto at = [&](int x, int y) -> uint8_t& { return d[static_cast<std::size_t>(y * w + x)]; };
    for (int x = 8; x < 56; ++x) at(x, 8) = at(x, 50) = 255;
    for (int y = 8; y <= 50; ++y) at(8, y) = at(55, y) = 255;
    for (int y = 20; y < 26; ++y) at(55, y) = 0;  // the gap
    for (int i = 9; i <= 50; ++i) at(i, i) = 255;  // cuts off the lower left triangle of the box
    for (int y = 20; y < 36; ++y)
        for (int x = 44; x < 55; ++x) at(x, y) = static_cast<uint8_t>((x - 44) * 4);  // 0 … 40
    for (int x = 0; x < w; ++x) at(x, h - 3) = static_cast<uint8_t>(x % 40);
    return d;
}

// A plain four-connected flood over the pixels within the tolerance, the seed always taken.
std::vector<uint8_t> referenceFlood(const std::vector<uint8_t>& d, int w, int h, int tolerance, int sx, int sy) {
    std::vector<uint8_t> mask(d.size(), 0);
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    mask[static_cast<std::size_t>(sy * w + sx)] = 255;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
            const auto i = static_cast<std::size_t>(n[1] * w + n[0]);
            if (mask[i] || d[i] > tolerance) continue;
            mask[i] = 255;
            queue.emplace_back(n[0], n[1]);
        }
    }
    return mask;
}

CGRect boundsOf(const std::vector<uint8_t>& mask, int w, int h) {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask[static_cast<std::size_t>(y * w + x)]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    return x1 < 0 ? CGRectNull : CGRectMake(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

struct SeedCase {
    int x, y, tolerance;
};

// Seeds inside the box, outside it (reaching in through the gap), beyond the
// diagonal wall and on the ramp, on one core and striped over three. No pixel
// next to a fill has a distance equal to the tolerance: the antialiased edge
// would give it 255, and the pixels after it would count it as filled.
TEST_F(KivBucketFillOperationTest, ContiguousFillMatchesAFourConnectedFlood) {
    const int w = 64, h = 64;
    const auto d = figure(w, h);
    for (const SeedCase seed : {SeedCase{30, 20, 3}, SeedCase{2, 2, 3}, SeedCase{20, 40, 3}, SeedCase{45, 30, 20},
                                SeedCase{45, 30, 40}, SeedCase{0, 61, 15}}) {
        for (const int cores : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed.x << "," << seed.y << " tolerance " << seed.tolerance
                                            << " cores " << cores);
            const auto expected = referenceFlood(d, w, h, seed.tolerance, seed.x, seed.y);
            const Fill hard = fill(d, w, h, seed.tolerance, true, KivFillEdgeHard, CGPointMake(seed.x + 0.5, seed.y),
                                   cores);
            EXPECT_TRUE(testsupport::pixelBytesNear(hard.mask, expected, w, h, 1, 0));
            EXPECT_TRUE(CGRectEqualToRect(hard.rect, boundsOf(expected, w, h)));

            // The antialiased edge: every unfilled pixel touching the fill, also
            // diagonally, takes 255 − (distance − tolerance).
            std::vector<uint8_t> soft = expected;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto i = static_cast<std::size_t>(y * w + x);
                    if (expected[i]) continue;
                    bool touches = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            touches |= nx >= 0 && ny >= 0 && nx < w && ny < h && expected[size_t(ny * w + nx)];
                        }
                    if (touches) soft[i] = static_cast<uint8_t>((seed.tolerance - d[i] - 1) & 0xFF);
                }
            const Fill antialiased = fill(d, w, h, seed.tolerance, true, KivFillEdgeAntialias,
                                          CGPointMake(seed.x, seed.y), cores);
            EXPECT_TRUE(testsupport::pixelBytesNear(antialiased.mask, soft, w, h, 1, 0));
        }
    }
}

// Not contiguous, every pixel within the tolerance is taken wherever it lies.
TEST_F(KivBucketFillOperationTest, FillByColourTakesEveryPixelWithinTheTolerance) {
    const int w = 64, h = 64;
    const auto d = figure(w, h);
    std::vector<uint8_t> expected(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) expected[i] = d[i] <= 20 ? 255 : 0;
    for (const int cores : {1, 3}) {
        const Fill byColour = fill(d, w, h, 20, false, KivFillEdgeHard, CGPointMake(-5, -5), cores);
        EXPECT_TRUE(testsupport::pixelBytesNear(byColour.mask, expected, w, h, 1, 0));
        EXPECT_TRUE(CGRectEqualToRect(byColour.rect, boundsOf(expected, w, h)));
    }
}

// Vertical channels joined alternately at the bottom and the top, so that the
// fill turns round at every channel: all of them are filled, however many
// turns there are and whichever end the seed is at.
TEST_F(KivBucketFillOperationTest, ASerpentineIsFilledToItsEnd) {
    const int w = 41, h = 4;
    std::vector<uint8_t> d(static_cast<std::size_t>(w * h), 0);
    for (int wall = 1; wall < w; wall += 2) {
        const int open = (wall / 2) % 2 == 0 ? h - 1 : 0;
        for (int y = 0; y < h; ++y)
            if (y != open) d[static_cast<std::size_t>(y * w + wall)] = 255;
    }
    for (const CGPoint seed : {CGPointMake(0, 0), CGPointMake(w - 1, h - 1)}) {
        const Fill result = fill(d, w, h, 0, true, KivFillEdgeHard, seed);
        const auto flood = referenceFlood(d, w, h, 0, int(seed.x), int(seed.y));
        EXPECT_EQ(std::count(flood.begin(), flood.end(), 255), 21 * h + 20);
        EXPECT_TRUE(testsupport::pixelBytesNear(result.mask, flood, w, h, 1, 0));
        EXPECT_TRUE(CGRectEqualToRect(result.rect, CGRectMake(0, 0, w, h)));
    }
}

struct DistanceCase {
    const char* name;
    Color seed;
    std::vector<uint8_t> rgba;
    uint8_t expected;
};

class KivPrepareToBucketFillTest : public GraphTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(KivPrepareToBucketFillTest, MeasuresTheDistanceToTheSeedColour) {
    const DistanceCase& c = GetParam();
    const auto input = storageWithPixels(1, 1, KivPixelFormat::RGBA8, c.rgba, false);
    const auto output = clearStorage(1, 1, KivPixelFormat::OneComponent8);
    output->allocRAM();
    const auto op = KivPrepareToBucketFillOperation::createOperation();
    op->setParameter(c.seed, KivParameterKey::seedColor);
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->process();
    EXPECT_EQ(pixelsOf(*output)[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivPrepareToBucketFillTest,
    ::testing::Values(
        DistanceCase{"sameColour", Color::colorWithRed(1, 0, 0, 1), {255, 0, 0, 255}, 0},
        DistanceCase{"largestChannelCounts", Color::colorWithRed(1, 1, 1, 1), {200, 100, 250, 255}, 155},
        DistanceCase{"colourScaledByTheAlpha", Color::colorWithRed(0, 0, 0, 1), {255, 255, 255, 204}, 204},
        DistanceCase{"alphaWinsOverAFaintColour", Color::colorWithRed(0, 0, 0, 0.2), {50, 0, 0, 255}, 204},
        DistanceCase{"transparentDiffersOnlyByAlpha", Color::colorWithRed(0, 0, 1, 0), {255, 0, 0, 0}, 0},
        DistanceCase{"seedComponentsAreTruncated", Color::colorWithRed(0.5, 0.5, 0.5, 1), {128, 127, 127, 255}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A one-byte sample is compared with the seed's alpha alone, on every core's rows.
TEST_F(KivBucketFillOperationTest, AOneBytePixelIsComparedWithTheSeedAlpha) {
    KivStorageManager::sharedInstance().setCpuCores(3);
    const auto input = storageWithPixels(1, 5, KivPixelFormat::OneComponent8, {0, 64, 128, 200, 255}, false);
    const auto output = clearStorage(1, 5, KivPixelFormat::OneComponent8);
    output->allocRAM();
    const auto op = KivPrepareToBucketFillOperation::createOperation();
    op->setParameter(Color::colorWithRed(1, 0, 0, 0.5), KivParameterKey::seedColor);
    op->setInputStorage1(input);
    op->setOutputStorage(output);
    op->process();
    EXPECT_EQ(pixelsOf(*output), (std::vector<uint8_t>{127, 63, 1, 73, 128}));
}

}  // namespace
