#pragma once

#include "engine/storage/KivStorage2.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// A layer pixel file decoded straight into blocks of side × side pixels, the
// pixel memory of a layer's tiles: block (column, row) holds the bitmap's
// pixels from (column × side, row × side), top row first, rows side × bytes
// per pixel apart, zero past the bitmap's right and bottom edges. Decoding
// needs no bitmap of the whole layer: each block of the frame is decoded into
// one scratch block and its rows are laid into the blocks they belong to, so
// every byte of a block is written once, by the decoder or (past the edges)
// as zero. Decoding may run on any thread; the blocks come from the pixel
// block pool and go back to it when they are dropped.
class KivLayerFileTiles {
public:
    // The file decoded so; none for a file that does not decode this way (a
    // frame of another kind, damaged or cut short, or not holding a bitmap the
    // reader accepts), which the caller then decodes whole, to load it or to
    // learn what is wrong with it.
    static std::optional<KivLayerFileTiles> decode(const QByteArray& file, int32_t side);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    // The bitmap's pixel format: 5 (RGBA) or 1 (one component).
    int64_t format() const { return format_; }
    int32_t bytesPerPixel() const { return bytesPerPixel_; }
    int32_t side() const { return side_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    // Whether a pixel of the block shows: has alpha (RGBA), or a component above zero (one component).
    bool blockShows(int32_t column, int32_t row) const;
    // The block, which a caller may take (leaving it empty); null outside the grid.
    KivStorage2::PixelBlock* block(int32_t column, int32_t row);

private:
    KivLayerFileTiles() = default;
    // The index of a block in the grid; none outside it.
    std::optional<std::size_t> indexOf(int32_t column, int32_t row) const;
    // Lays bytes [from, from + size) of a stored row into the blocks (the row's padding is dropped).
    void layRowBytes(int64_t imageRow, int64_t from, const uint8_t* bytes, int64_t size);

    int64_t width_ = 0, height_ = 0;
    int64_t format_ = 0;
    int32_t bytesPerPixel_ = 0;
    int32_t side_ = 0;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<KivStorage2::PixelBlock> blocks_;
    std::vector<uint8_t> shows_;
};
