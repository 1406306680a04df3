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

TEST(MVCanvasTileRasterizerTest, ShownAtItsOwnSizeEachPixelTakesTheTexelUnderIt) {
    // A 6 × 5 texture whose neighbouring texels differ in every channel, shown at
    // one texel a pixel: placed on whole pixels (each run read straight along a
    // texel row) and a quarter of a pixel further (each texel found from its
    // pixel's centre), it must give the same bytes, and the texel under each
    // pixel centre over checker cells of 3 pixels. Tiles cut by the picture's
    // edges start and end their runs inside the texture.
    constexpr int kWidth = 6, kHeight = 5;
    std::vector<uint8_t> texels(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* t = texels.data() + (y * kWidth + x) * 4;
            t[0] = uint8_t(40 * x + 7 * y);
            t[1] = uint8_t(200 - 30 * y + 3 * x);
            t[2] = uint8_t((x * 53 + y * 91) & 255);
            t[3] = uint8_t(x == 0 ? 255 : (x * 61 + y * 37) & 255);
        }
    const Rasterizer::Checker checker{0, 0, 3};
    struct Placement {
        int x, y;
    };
    for (const Placement place : {Placement{1, 2}, Placement{-2, -1}, Placement{5, 4}}) {
        std::vector<std::vector<uint8_t>> pictures;
        for (const double shift : {0.0, 0.25}) {
            Rasterizer::Tile tile = quad(place.x + shift, place.y + shift, place.x + shift + kWidth,
                                         place.y + shift + kHeight);
            tile.pixels = texels.data();
            tile.width = kWidth;
            tile.height = kHeight;
            tile.bytesPerRow = kWidth * 4;
            tile.rowCount = kHeight;
            std::vector<uint8_t> picture(kSide * kSide * 4, kUntouched);
            Rasterizer::draw({tile}, checker, {0, 0, kSide, kSide}, picture.data());
            pictures.push_back(picture);
        }
        ASSERT_EQ(pictures[0], pictures[1]) << place.x << ", " << place.y;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const int u = x - place.x, v = y - place.y;
                const uint8_t* p = at(pictures[0], x, y);
                if (u < 0 || u >= kWidth || v < 0 || v >= kHeight) {
                    EXPECT_EQ(p[0], kUntouched) << x << ", " << y;
                    continue;
                }
                const uint8_t* t = texels.data() + (v * kWidth + u) * 4;
                const double alpha = t[3] / 255.0;
                const double grey = ((x / 3 + y / 3) % 2 == 0 ? 0.9 : 0.8) * 255 * (1 - alpha);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(p[c], std::min(255.0, t[c] * alpha + grey), 1) << x << ", " << y << " channel " << c;
                EXPECT_EQ(p[3], 255);
            }
        }
    }
}

}  // namespace
