#include "engine/selection/KivSelectionRenderer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace {

using KivSelectionRendererTest = GraphTest;

// One pixel-long piece of outline: from (x, y), one step right or one step down.
using Edge = std::tuple<int, int, bool>;

// Every segment cut into pixel-long pieces; a piece twice is an error.
std::set<Edge> piecesOf(const std::vector<CGPoint>& segments, CGPoint origin) {
    std::set<Edge> pieces;
    for (size_t i = 0; i + 1 < segments.size(); i += 2) {
        const CGPoint a = segments[i], b = segments[i + 1];
        const bool down = a.x == b.x;
        EXPECT_TRUE(down || a.y == b.y);
        const int length = int(down ? b.y - a.y : b.x - a.x);
        EXPECT_GT(length, 0);
        for (int k = 0; k < length; ++k) {
            const int x = int(a.x - origin.x) + (down ? 0 : k), y = int(a.y - origin.y) + (down ? k : 0);
            EXPECT_TRUE(pieces.insert({x, y, down}).second) << x << ", " << y;
        }
    }
    return pieces;
}

// The outline is every pixel edge between a value of 128 or more and one below
// (beyond the mask counts as below), each once, in segments that are whole runs.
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
    const auto storage = storageWithPixels(w, h, KivPixelFormat::OneComponent8, pixels, false);
    auto renderer = KivSelectionRenderer::initWithSelection(nullptr);
    const CGPoint origin = CGPointMake(-4, 9);
    renderer->renderMarchingAntsFromStorage(*storage, origin);

    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && pixels[size_t(y * w + x)] >= 128; };
    std::set<Edge> expected;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            if (x < w && inside(x, y - 1) != inside(x, y)) expected.insert({x, y, false});
            if (y < h && inside(x - 1, y) != inside(x, y)) expected.insert({x, y, true});
        }
    EXPECT_EQ(piecesOf(renderer->segments(), origin), expected);
    // Runs are joined: no segment continues where another ends in the same direction.
    const auto& segments = renderer->segments();
    for (size_t i = 0; i + 1 < segments.size(); i += 2)
        for (size_t j = 0; j + 1 < segments.size(); j += 2) {
            const bool sameDirection = (segments[i].x == segments[i + 1].x) == (segments[j].x == segments[j + 1].x);
            EXPECT_FALSE(i != j && sameDirection && segments[i + 1].x == segments[j].x && segments[i + 1].y == segments[j].y);
        }
    EXPECT_TRUE(renderer->isAnythingSelected());
    storage->cleanup();
}

}  // namespace
