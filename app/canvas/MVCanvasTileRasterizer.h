#pragma once

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <array>
#include <cstdint>
#include <vector>

// Draws the tiles of a display pass on the CPU, as the GL view's tile program
// draws them: each tile a textured quad over the checkerboard, sampled nearest
// or linearly on premultiplied colour (clamped at the texture's edges), later
// tiles replacing earlier ones. The picture is one rectangle of the drawable in
// the drawable's own row order (bottom row first), so it goes up as one upload.
// Rows are spread over the worker pool; the pixel loops are built for the widest
// vectors the processor has.
class MVCanvasTileRasterizer {
public:
    // One tile's texels: straight RGBA8 rows, top row first, of which rows
    // firstRow ..< firstRow + rowCount are at `pixels`; or, without pixels, one
    // colour at every texel.
    struct Tile {
        const uint8_t* pixels = nullptr;
        std::array<uint8_t, 4> color{};
        int32_t width = 0;
        int32_t height = 0;
        int32_t bytesPerRow = 0;
        int32_t firstRow = 0;
        int32_t rowCount = 0;
        // Corners in drawable pixels (origin top left): top-left, top-right,
        // bottom-left, bottom-right.
        std::array<CGPoint, 4> corners{};
        // The part of the texture shown, in unit texture coordinates.
        CGRect textureCoords{};
        // Magnified linearly (else nearest); minified always linearly.
        bool magnifyLinearly = false;
    };

    // The checkerboard: cells of `size` pixels whose corner is at (left, top) in
    // drawable pixels (origin top left); even cells are grey 0.9, odd ones 0.8.
    struct Checker {
        double left = 0;
        double top = 0;
        double size = 8;
    };

    // A rectangle of whole drawable pixels, origin top left.
    struct Box {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool isEmpty() const { return width <= 0 || height <= 0; }
    };

    // Draws the tiles into the box's pixels of `picture` (width × height RGBA8,
    // the box's bottom row first). Pixels no tile covers keep what they hold.
    static void draw(const std::vector<Tile>& tiles, const Checker& checker, Box box, uint8_t* picture);

    // The whole pixels a tile's quad may touch, within the drawable's size.
    static Box boundsOfQuad(const std::array<CGPoint, 4>& corners, int32_t drawableWidth, int32_t drawableHeight);
    // The smallest box holding both.
    static Box unionOfBoxes(Box a, Box b);
    // The rows of the tile's texture that drawing it into the box reads:
    // first and count, within the texture.
    static std::pair<int32_t, int32_t> texelRowsForBox(const Tile& tile, Box box);
};
