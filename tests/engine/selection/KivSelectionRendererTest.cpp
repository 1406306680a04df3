#include "engine/selection/KivSelectionRenderer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/selection/FakeSelectionMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace {

using KivSelectionRendererTest = SelectionTest;

// One pixel-long piece of outline: from (x, y), one step right or one step down.
using Edge = std::tuple<int, int, bool>;

// Every boundary segment cut into pixel-long pieces; a piece twice is an error.
std::set<Edge> piecesOf(const KivSelectionRenderer& renderer) {
    std::set<Edge> pieces;
    for (int32_t i = 0; i < renderer.numberOfBoundarySegments(); ++i) {
        const auto& s = renderer.boundarySegment(i);
        const bool down = s.x1 == s.x2;
        EXPECT_TRUE(down || s.y1 == s.y2);
        const int length = down ? s.y2 - s.y1 : s.x2 - s.x1;
        EXPECT_GT(length, 0);
        for (int k = 0; k < length; ++k) {
            const int x = s.x1 + (down ? 0 : k), y = s.y1 + (down ? k : 0);
            EXPECT_TRUE(pieces.insert({x, y, down}).second) << x << ", " << y;
        }
    }
    return pieces;
}

// A mask of the given bytes with its renderer, traced.
struct Traced {
    Traced(int w, int h, const std::vector<uint8_t>& pixels, CGPoint origin = CGPointMake(0, 0))
        : mask(std::make_shared<FakeSelectionMask>(CGRectMake(origin.x, origin.y, w, h), CGSizeMake(w, h))),
          renderer(KivSelectionRenderer::initWithSelection(mask)) {
        mask->fill(pixels);
    }
    void render() { renderer->renderMarchingAnts(); }
    std::shared_ptr<FakeSelectionMask> mask;
    std::shared_ptr<KivSelectionRenderer> renderer;
};

// The outline is every pixel edge between a value of 128 or more and one below
// (beyond the mask counts as below), each once.
TEST_F(KivSelectionRendererTest, OutlinesEveryBorderBetweenInsideAndOutside) {
    constexpr int w = 23, h = 17;
    std::vector<uint8_t> pixels(size_t(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - 8.0, y - 7.0);
            pixels[size_t(y * w + x)] = uint8_t(d < 6 ? 255 - int(d * 20) : 0);
        }
    for (int y = 0; y < h; ++y) pixels[size_t(y * w + 20)] = 128;  // a column touching both edges
    pixels[size_t(3 * w + 8)] = 127;                               // a hole
    pixels[size_t(16 * w + 22)] = 200;                             // a corner pixel
    pixels[size_t(12 * w + 16)] = pixels[size_t(13 * w + 17)] = 255;  // touching at a corner only
    Traced traced(w, h, pixels, CGPointMake(-4, 9));
    traced.render();

    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && pixels[size_t(y * w + x)] >= 128; };
    std::set<Edge> expected;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            if (x < w && inside(x, y - 1) != inside(x, y)) expected.insert({x, y, false});
            if (y < h && inside(x - 1, y) != inside(x, y)) expected.insert({x, y, true});
        }
    EXPECT_EQ(piecesOf(*traced.renderer), expected);
    EXPECT_TRUE(traced.renderer->isAnythingSelected());

    traced.mask->fill(std::vector<uint8_t>(size_t(w * h), 127));
    traced.render();
    EXPECT_FALSE(traced.renderer->isAnythingSelected());
    for (int g = 0; g < traced.renderer->numberOfGroups(); ++g) EXPECT_EQ(traced.renderer->getNumOriginalPoints(g), 0);
}

TEST_F(KivSelectionRendererTest, OnePixelGivesFourSegmentsTopLeftRightBottom) {
    std::vector<uint8_t> pixels(30, 0);
    pixels[2 * 6 + 3] = 128;
    Traced traced(6, 5, pixels);
    traced.render();
    ASSERT_EQ(traced.renderer->numberOfBoundarySegments(), 4);
    const std::vector<std::tuple<int, int, int, int>> expected{{3, 2, 4, 2}, {3, 2, 3, 3}, {4, 2, 4, 3}, {3, 3, 4, 3}};
    for (int i = 0; i < 4; ++i) {
        const auto& s = traced.renderer->boundarySegment(i);
        EXPECT_EQ(std::make_tuple(int(s.x1), int(s.y1), int(s.x2), int(s.y2)), expected[size_t(i)]) << i;
    }
}

// The points of a group lie on the diagonals x + y ≡ group (mod groups) of the
// device pixels, in OpenGL points.
TEST_F(KivSelectionRendererTest, SortsPointsIntoDiagonalGroupsByTheScreenFactor) {
    std::vector<uint8_t> pixels(400, 0);
    pixels[5 * 20 + 3] = pixels[14 * 20 + 10] = 255;
    Traced traced(20, 20, pixels);
    traced.mask->scaleFactor = 2;
    traced.mask->zoom = 0.5;  // one document pixel is one device pixel
    traced.render();
    ASSERT_EQ(traced.renderer->numberOfGroups(), 16);
    const auto hasPoint = [&](int group, float x, float y) {
        bool prepare = false;
        const float* points = traced.renderer->getPoints(group, CGPointMake(0, 0), &prepare);
        for (int i = 0; i < traced.renderer->getNumPoints(group); ++i)
            if (points[2 * i] == x && points[2 * i + 1] == y) return true;
        return false;
    };
    EXPECT_TRUE(hasPoint(8, 1.5f, 2.5f));  // device pixel (3, 5)
    EXPECT_TRUE(hasPoint(8, 5, 7));        // device pixel (10, 14)
    int total = 0;
    for (int g = 0; g < 16; ++g) {
        bool prepare = false;
        const float* points = traced.renderer->getPoints(g, CGPointMake(0, 0), &prepare);
        for (int i = 0; i < traced.renderer->getNumPoints(g); ++i)
            EXPECT_EQ(int(std::lround(points[2 * i] * 2 + points[2 * i + 1] * 2)) % 16, g);
        total += traced.renderer->getNumPoints(g);
    }
    EXPECT_EQ(total, 8);  // four unit edges of two pixels, one point each
}

TEST_F(KivSelectionRendererTest, RebuildsAGroupOnlyWhenItsRoundedDeltaChanges) {
    std::vector<uint8_t> pixels(400, 0);
    for (int y = 4; y < 12; ++y)
        for (int x = 2; x < 15; ++x) pixels[size_t(y * 20 + x)] = 255;
    Traced traced(20, 20, pixels);
    traced.render();
    bool prepare = false;
    traced.renderer->getPoints(3, CGPointMake(0, 0), &prepare);
    EXPECT_TRUE(prepare);
    traced.renderer->getPoints(3, CGPointMake(0, 0), &prepare);
    EXPECT_FALSE(prepare);
    traced.renderer->getPoints(3, CGPointMake(0.4, -0.4), &prepare);
    EXPECT_FALSE(prepare);
    traced.renderer->getPoints(3, CGPointMake(0.5, 0), &prepare);
    EXPECT_TRUE(prepare);
    traced.render();
    traced.renderer->getPoints(3, CGPointMake(0.5, 0), &prepare);
    EXPECT_TRUE(prepare) << "the first request after a render rebuilds";
}

// One group only, with far more outline points off the view than in it: a
// drag shows the in-view points moved, then the off-view ones, 16,384 at most.
TEST_F(KivSelectionRendererTest, ADragAddsTheOffViewPointsUpToTheCap) {
    constexpr int side = 256;
    std::vector<uint8_t> pixels(size_t(side * side), 0);
    for (int y = 0; y < side; y += 2)
        for (int x = 0; x < side; x += 2) pixels[size_t(y * side + x)] = 255;
    Traced traced(side, side, pixels);
    traced.mask->scaleFactor = 0.125;  // a single group
    traced.mask->zoom = 8;             // one document pixel is one device pixel
    traced.mask->openGLSize = CGSizeMake(800, 800);
    traced.render();
    ASSERT_EQ(traced.renderer->numberOfGroups(), 1);
    const int inView = traced.renderer->getNumOriginalPoints(0);
    ASSERT_GT(inView, 0);
    ASSERT_GT(inView + traced.renderer->getNumOutPoints(0), KivSelectionRenderer::MaxPointsPerGroup);
    bool prepare = false;
    const float* original = traced.renderer->getPoints(0, CGPointMake(0, 0), &prepare);
    const std::vector<float> before(original, original + 2 * inView);
    const float* moved = traced.renderer->getPoints(0, CGPointMake(12, 0), &prepare);
    EXPECT_TRUE(prepare);
    ASSERT_EQ(traced.renderer->getNumPoints(0), KivSelectionRenderer::MaxPointsPerGroup);
    for (int i = 0; i < inView; ++i) {
        ASSERT_EQ(moved[2 * i], before[size_t(2 * i)] + 12) << i;
        ASSERT_EQ(moved[2 * i + 1], before[size_t(2 * i + 1)]) << i;
    }
    bool offView = false;
    for (int i = inView; i < KivSelectionRenderer::MaxPointsPerGroup; ++i)
        offView = offView || moved[2 * i] - 12 >= 800 || moved[2 * i + 1] >= 800;
    EXPECT_TRUE(offView);
    traced.renderer->getPoints(0, CGPointMake(0, 0), &prepare);
    EXPECT_EQ(traced.renderer->getNumPoints(0), inView);
}

// Masks beyond the traced size, zooms beyond the point lists and degenerate
// transforms are cut or left out, never written past a buffer.
TEST_F(KivSelectionRendererTest, TracesOversizedMasksAndExtremeViewsWithinItsBuffers) {
    std::vector<uint8_t> wide(size_t(20000) * 3, 0);
    for (size_t x = 0; x < 20000; x += 2) wide[20000 + x] = 255;
    Traced traced(20000, 3, wide);
    traced.render();
    // Every other pixel of the middle row, as far as the traced width: four edges each.
    EXPECT_EQ(traced.renderer->numberOfBoundarySegments(), 4 * ((KivSelectionRenderer::MaxTracedWidth + 1) / 2));
    for (int32_t i = 0; i < traced.renderer->numberOfBoundarySegments(); ++i)
        ASSERT_LE(traced.renderer->boundarySegment(i).x2, KivSelectionRenderer::MaxTracedWidth);

    Traced tall(1, 40000, std::vector<uint8_t>(40000, 255));
    tall.render();
    int32_t lowest = 0;
    for (int32_t i = 0; i < tall.renderer->numberOfBoundarySegments(); ++i)
        lowest = std::max<int32_t>(lowest, tall.renderer->boundarySegment(i).y2);
    EXPECT_EQ(lowest, KivSelectionRenderer::MaxTracedHeight);

    std::vector<uint8_t> block(100, 0);
    for (int y = 3; y < 7; ++y)
        for (int x = 3; x < 7; ++x) block[size_t(y * 10 + x)] = 255;
    Traced zoomed(10, 10, block);
    zoomed.mask->zoom = 1e12;
    zoomed.render();
    EXPECT_TRUE(zoomed.renderer->isAnythingSelected());
    EXPECT_EQ(zoomed.renderer->numberOfSegments(), 0);
    zoomed.mask->zoom = 1e6;  // far off the view, but placeable: only the margin is rasterised
    zoomed.mask->offset = CGPointMake(-3.5e6, -3.5e6);
    zoomed.render();
    EXPECT_GT(zoomed.renderer->numberOfSegments(), 0);
    zoomed.mask->zoom = 1;
    zoomed.mask->offset = CGPointMake(0, 0);
    zoomed.renderer->setPerspectiveTransform({1, 0, 0, 0, 1, 0, 0, 0, 1e-300});  // at the horizon
    zoomed.render();
    EXPECT_EQ(zoomed.renderer->numberOfSegments(), 0);
    zoomed.renderer->setPerspectiveTransform({1, 0, 0, 0, 1, 0, 0, 0, 1});
    zoomed.render();
    EXPECT_EQ(zoomed.renderer->numberOfSegments(), zoomed.renderer->numberOfBoundarySegments());
}

TEST_F(KivSelectionRendererTest, TheActiveOutlineFollowsTheChangedRectangle) {
    Traced traced(50, 40, std::vector<uint8_t>(2000, 0), CGPointMake(-5, -5));
    traced.renderer->setChangedRect(CGRectMake(10, 10, 20, 10));
    traced.renderer->updateActiveRect(false);
    // Four edges of 20 and 10 steps, the corners moved one pixel right and down inside the view.
    EXPECT_EQ(traced.renderer->getNumActivePoints(), 60);
    EXPECT_EQ(traced.renderer->activePoints()[0], 6);
    EXPECT_EQ(traced.renderer->activePoints()[1], 6);
    traced.renderer->updateActiveRect(true);
    EXPECT_GT(traced.renderer->getNumActivePoints(), 60);
}

}  // namespace
