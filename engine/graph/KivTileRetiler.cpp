#include "engine/graph/KivTileRetiler.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The whole pixels a tile lying the offset away lands at: the draw samples the
// nearest texel, whose centre lies within half a pixel. None for an offset of
// half a pixel and a bit, where the renderer's rounding decides.
std::optional<int> shiftOf(double offset) {
    const double shift = std::ceil(offset - 0.5);
    if (std::abs(offset - std::floor(offset) - 0.5) < 1e-3 || std::abs(shift) > 1e9) return std::nullopt;
    return int(shift);
}

// One tile's part of the output: output pixel (x, y) is the tile's (x − dx, y − dy).
struct Piece {
    KivStorage2* tile = nullptr;
    int dx = 0, dy = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Row y of the piece's columns filled with the tile's plain colour.
void fillWithPlainColour(const Piece& piece, uint8_t* row, int bytes) {
    const Color& colour = *piece.tile->plainColor();
    const float value[4] = {float(colour.red()), float(colour.green()), float(colour.blue()), float(colour.alpha())};
    for (int x = piece.left; x < piece.right; ++x)
        piece.tile->format() == KivPixelFormat::RGBAHalf
            ? KivDabPixels<KivPixelFormat::RGBAHalf>::store(row + std::ptrdiff_t(x) * bytes, value)
            : KivDabPixels<KivPixelFormat::RGBA8>::store(row + std::ptrdiff_t(x) * bytes, value);
}

}  // namespace

bool KivTileRetiler::retile(const std::array<std::shared_ptr<KivStorage2>, 4>& tiles, KivStorage2& output,
                            CGPoint origin, std::optional<CGRect> clip) {
    if (!output.data8() || output.halfPacked() || output.isCleanedUp()) return false;
    // The part written: the clip's whole pixels within those the program draws
    // (all, but the content of a tile whose draws are trimmed to it). A tile is
    // copied pixel for pixel whatever part of it its content covers, as the
    // program samples it (the tiles of a source moved past the document's edge).
    const CGRect drawn = output.drawnPixels();
    int left = int(drawn.origin.x), top = int(drawn.origin.y);
    int right = int(CGRectGetMaxX(drawn)), bottom = int(CGRectGetMaxY(drawn));
    if (clip) {
        const CGRect pixels = CGRectIntegral(*clip);
        left = std::clamp(int(CGRectGetMinX(pixels)), left, right);
        top = std::clamp(int(CGRectGetMinY(pixels)), top, bottom);
        right = std::clamp(int(CGRectGetMaxX(pixels)), left, right);
        bottom = std::clamp(int(CGRectGetMaxY(pixels)), top, bottom);
    }
    const int bytes = output.bytesPerPixel();
    std::vector<Piece> pieces;
    double covered = 0;
    for (const auto& tile : tiles) {
        if (!tile) continue;
        if (tile->isCleanedUp() || tile->halfPacked() || tile->format() != output.format())
            return false;
        const CGRect rect = tile->untrimmedRectInDocumentSpace();
        const auto dx = shiftOf(rect.origin.x - origin.x), dy = shiftOf(rect.origin.y - origin.y);
        if (rect.size.width != tile->width() || rect.size.height != tile->height() || !dx || !dy) return false;
        if (!tile->unswapIfNecessary()) return false;
        if (tile->plainColor()) {
            if (tile->format() != KivPixelFormat::RGBA8 && tile->format() != KivPixelFormat::RGBAHalf) return false;
        } else if (!tile->data8() && (tile->isAux() || !tile->keepInRAM())) {
            // A scratch is the pool's: it keeps its texture.
            return false;
        }
        Piece piece{tile.get(), *dx, *dy};
        piece.left = std::max(left, piece.dx);
        piece.right = std::min(right, piece.dx + tile->width());
        piece.top = std::max(top, piece.dy);
        piece.bottom = std::min(bottom, piece.dy + tile->height());
        if (piece.left >= piece.right || piece.top >= piece.bottom) continue;
        covered += double(piece.right - piece.left) * double(piece.bottom - piece.top);
        pieces.push_back(piece);
    }

    std::vector<KivStorage2Lock> locks;
    for (const Piece& piece : pieces)
        if (piece.tile->data8()) locks.emplace_back(*piece.tile, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(output, KivStorage2Lock::Access::Write);
    const std::size_t rowBytes = std::size_t(right - left) * std::size_t(bytes);
    // The tiles of a grid do not overlap: where they cover less, the rest is transparent.
    if (covered < double(right - left) * double(bottom - top))
        for (int y = top; y < bottom; ++y)
            std::memset(output.data8() + std::ptrdiff_t(y) * output.bytesPerRow() + std::ptrdiff_t(left) * bytes, 0,
                        rowBytes);
    for (const Piece& piece : pieces) {
        const std::size_t runBytes = std::size_t(piece.right - piece.left) * std::size_t(bytes);
        uint8_t* const firstRow = output.data8() + std::ptrdiff_t(piece.top) * output.bytesPerRow();
        if (piece.tile->plainColor()) fillWithPlainColour(piece, firstRow, bytes);
        for (int y = piece.top; y < piece.bottom; ++y) {
            uint8_t* const to = output.data8() + std::ptrdiff_t(y) * output.bytesPerRow() + std::ptrdiff_t(piece.left) * bytes;
            const uint8_t* from =
                piece.tile->plainColor()
                    ? firstRow + std::ptrdiff_t(piece.left) * bytes
                    : piece.tile->data8() + std::ptrdiff_t(y - piece.dy) * piece.tile->bytesPerRow() +
                          std::ptrdiff_t(piece.left - piece.dx) * bytes;
            if (from != to) std::memcpy(to, from, runBytes);
        }
    }
    output.setPlainColor(std::nullopt);
    return true;
}
