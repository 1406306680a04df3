// The CPU tile drawing on its own: coverage, sampling and the quads it must
// leave alone, on a small picture checked pixel by pixel.
#include "app/canvas/MVCanvasTileRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Rasterizer = MVCanvasTileRasterizer;

constexpr int kSide = 8;
constexpr uint8_t kUntouched = 7;

// An 8 × 8 picture of a value no drawing produces, drawn with checker cells
// larger than the picture (all grey 0.9).
std::vector<uint8_t> drawn(const std::vector<Rasterizer::Tile>& tiles) {
    std::vector<uint8_t> picture(kSide * kSide * 4, kUntouched);
    Rasterizer::draw(tiles, {0, 0, 64}, {0, 0, kSide, kSide}, picture.data());
    return picture;
}

// The pixel at (x, y), origin top left; the picture's rows run bottom up.
const uint8_t* at(const std::vector<uint8_t>& picture, int x, int y) {
    return picture.data() + (static_cast<size_t>(kSide - 1 - y) * kSide + x) * 4;
}

Rasterizer::Tile quad(double x0, double y0, double x1, double y1) {
    Rasterizer::Tile tile;
    tile.corners = {CGPointMake(x0, y0), CGPointMake(x1, y0), CGPointMake(x0, y1), CGPointMake(x1, y1)};
    tile.textureCoords = CGRectMake(0, 0, 1, 1);
    return tile;
}

TEST(MVCanvasTileRasterizerTest, AQuadCoversThePixelsWhoseCentresItHoldsAndNoOthers) {
    // Half-transparent red, one colour: 0.5 red over the 0.9 grey.
    Rasterizer::Tile tile = quad(2, 1, 6.5, 4);
    tile.color = {255, 0, 0, 128};
    const auto picture = drawn({tile});
    const double k = 128.0 / 255.0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool covered = x >= 2 && x < 6 && y >= 1 && y < 4;  // x 6 has its centre at 6.5
            const uint8_t* p = at(picture, x, y);
            if (!covered) {
                EXPECT_EQ(p[0], kUntouched) << x << ", " << y;
                continue;
            }
            EXPECT_NEAR(p[0], (k + 0.9 * (1 - k)) * 255, 1) << x << ", " << y;
            EXPECT_NEAR(p[1], 0.9 * (1 - k) * 255, 1) << x << ", " << y;
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST(MVCanvasTileRasterizerTest, QuadsWithoutAreaOrWithCornersThatAreNotNumbersDrawNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rasterizer::Tile cases[] = {quad(2, 2, 2, 6), quad(2, 2, 6, 2), quad(nan, 0, 4, 4),
                                      quad(0, 0, std::numeric_limits<double>::infinity(), 4)};
    for (Rasterizer::Tile tile : cases) {
        tile.color = {0, 0, 255, 255};
        const auto picture = drawn({tile});
        for (uint8_t byte : picture) ASSERT_EQ(byte, kUntouched);
    }
}

TEST(MVCanvasTileRasterizerTest, MagnifiedLinearlyTheTexelsAreWeightedOnPremultipliedColour) {
    // Two texels, opaque white and transparent black, spread over eight pixels:
    // filtering on premultiplied colour never darkens towards the transparent one.
    const uint8_t texels[] = {255, 255, 255, 255, 0, 0, 0, 0};
    Rasterizer::Tile tile = quad(0, 0, 8, 8);
    tile.pixels = texels;
    tile.width = 2;
    tile.height = 1;
    tile.bytesPerRow = 8;
    tile.rowCount = 1;
    tile.magnifyLinearly = true;
    const auto picture = drawn({tile});
    for (int x = 0; x < kSide; ++x) {
        // The centre of pixel x is at texel coordinate (x + 0.5) / 4; weights clamp at the edges.
        const double weight = std::clamp((x + 0.5) / 4 - 0.5, 0.0, 1.0);
        const double alpha = 1 - weight;
        const double expected = (alpha + 0.9 * (1 - alpha)) * 255;
        EXPECT_NEAR(at(picture, x, 3)[0], expected, 1) << x;
        EXPECT_EQ(at(picture, x, 3)[0], at(picture, x, 3)[2]) << x;
    }
    // Nearest: each pixel takes the texel under its centre.
    tile.magnifyLinearly = false;
    const auto nearest = drawn({tile});
    for (int x = 0; x < kSide; ++x) EXPECT_EQ(at(nearest, x, 3)[0], x < 4 ? 255 : std::lround(0.9 * 255)) << x;
}

}  // namespace
