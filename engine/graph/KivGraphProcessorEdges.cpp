/*
 * Paints the margin of an assembled operation input, where its area reaches past the content. Both
 * fills take the area and the content in pixels of one mipmap level and compare the two
 * rectangles; pixel (0, 0) of the input lies at the area's origin. The texture path draws through
 * small cached textures that a later getter call may repaint or replace, so each is used at once.
 * The RAM path writes pixels directly and handles only clamp and black, since its caller zeroes
 * the input and lays wrapped tiles itself. Wrapping in textures draws the repeated content from
 * the child's tiles.
 */
#include "engine/graph/KivGraphProcessor.h"

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivAuxStorageUse.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

#include <cmath>
#include <cstring>

// The graph processor's edge filling: the part of an assembled input outside the
// content, filled by the operation's edge mode, on the GPU and in RAM, and the
// small textures the fills draw from.

namespace {

using StoragePtr = KivGraphProcessor::StoragePtr;
using NodePtr = KivGraphProcessor::NodePtr;

CGRect sizeRect(const KivStorage2& storage) { return CGRectMake(0, 0, storage.size().width, storage.size().height); }

// Disjoint rectangles intersect to a null rectangle, which has to be refused before its origin is
// used.
bool hasArea(CGRect rect) { return !CGRectIsNull(rect) && rect.size.width > 0 && rect.size.height > 0; }

// First column (row) of a repetition with period `period` that still reaches into
// the rectangle, as the texture input counts it; the division in single precision.
int firstRepetition(double min, double contentMin, int period) {
    // With min -10, content at 0 and period 4, `before` is 10 and rounds up to 3 repeats, giving
    // -12, whose repetition spans -12 to -8 and covers -10. Where the content starts before the
    // area, `before` is negative and the same rounding moves forward: min 10 gives -2 repeats and
    // a start of 8.
    const int before = static_cast<int>(contentMin - min);
    const float repeats = std::ceil(static_cast<float>(before) / static_cast<float>(period));
    return static_cast<int>(min) + before - static_cast<int>(static_cast<float>(period) * repeats);
}

int endOfRepetitions(double max, double contentMax, int period) {
    // The result is the exclusive end of the loop over repetitions. With max 10, content ending at
    // 4 and period 4, `after` is 6 and rounds up to 2 repeats, so 10 + 8 - 6 = 12 and the last
    // repetition starts at 8.
    const int after = static_cast<int>(max - contentMax);
    const float repeats = std::ceil(static_cast<float>(after) / static_cast<float>(period));
    return static_cast<int>(max) + static_cast<int>(static_cast<float>(period) * repeats) - after;
}

}  // namespace

// `x` is the input's area and `z` the content's, so a margin exists on a side where `x` reaches
// further than `z`. The caller first sets the input's texture coordinates to the whole texture,
// because the copies here span it. An edge mode without a branch below leaves the input as it was;
// the child, the buffer and the level serve wrapping alone.
void KivGraphProcessor::fillTextureEdges(const StoragePtr& input, CGRect x, CGRect z, int64_t format, int64_t edge,
                                         const NodePtr& child, const std::shared_ptr<KivMipmapBuffer>& buffer,
                                         int32_t level) {
    const CGRect whole = sizeRect(*input);
    const double width = input->size().width;
    const double height = input->size().height;
    // One pixel of colour is stretched over each margin. For an area from -3 to 20 and content
    // from 0 to 16, the left band is 3 wide and the right one 4 wide, starting at 23 - 4 = 19. The
    // bands overlap in the corners, where both lay the same colour.
    if (edge == KivEdgeModeTransparent || edge == KivEdgeModeBlack) {
        const auto fill = getFillStorageWithColor(edge == KivEdgeModeBlack ? Color::blackColor() : Color::clearColor(), format);
        if (CGRectGetMinX(x) < CGRectGetMinX(z)) {
            copy(fill, input, CGRectMake(0, 0, static_cast<int>(CGRectGetMinX(z) - CGRectGetMinX(x)), x.size.height),
                 whole);
        }
        if (CGRectGetMaxX(z) < CGRectGetMaxX(x)) {
            const int w = static_cast<int>(CGRectGetMaxX(x) - CGRectGetMaxX(z));
            copy(fill, input, CGRectMake(static_cast<int>(width - w), 0, w, x.size.height), whole);
        }
        if (CGRectGetMinY(x) < CGRectGetMinY(z)) {
            copy(fill, input, CGRectMake(0, 0, x.size.width, static_cast<int>(CGRectGetMinY(z) - CGRectGetMinY(x))),
                 whole);
        }
        if (CGRectGetMaxY(z) < CGRectGetMaxY(x)) {
            const int h = static_cast<int>(CGRectGetMaxY(x) - CGRectGetMaxY(z));
            copy(fill, input, CGRectMake(0, static_cast<int>(height - h), x.size.width, h), whole);
        }
    } else if (edge == KivEdgeModeClamp) {
        if (CGRectGetMinX(x) < CGRectGetMinX(z) || CGRectGetMaxX(z) < CGRectGetMaxX(x)) {
            const StoragePtr column = getEdgeVerticalStorageWithHeight(x.size.height, format);
            if (CGRectGetMinX(x) < CGRectGetMinX(z)) {
                const int m = static_cast<int>(CGRectGetMinX(z) - CGRectGetMinX(x));
                // With a left margin of 3, the shift by -3 puts column 3 of the input, the first
                // of the content, onto the one-pixel column, which is then stretched over columns
                // 0 to 2. Going through a second texture keeps the input from being read and drawn
                // into in the same copy.
                copy(input, column, CGRectMake(-m, 0, width, height), sizeRect(*column));
                copy(column, input, CGRectMake(0, 0, m, column->size().height), whole);
            }
            if (CGRectGetMaxX(z) < CGRectGetMaxX(x)) {
                const int w = static_cast<int>(CGRectGetMaxX(x) - CGRectGetMaxX(z));
                const int c = static_cast<int>(width - w);
                // For width 23 and a right margin of 4, `c` is 19 and the shift is -18, so column
                // 18, the last of the content, is the one repeated.
                copy(input, column, CGRectMake(1 - c, 0, width, height), sizeRect(*column));
                copy(column, input, CGRectMake(c, 0, w, column->size().height), whole);
            }
        }
        // The rows are taken after the side margins are filled and run the full width, so they
        // carry the content's corner pixels into the corners.
        if (CGRectGetMinY(x) < CGRectGetMinY(z) || CGRectGetMaxY(z) < CGRectGetMaxY(x)) {
            const StoragePtr row = getEdgeHorizontalStorageWithWidth(x.size.width, format);
            if (CGRectGetMinY(x) < CGRectGetMinY(z)) {
                const int m = static_cast<int>(CGRectGetMinY(z) - CGRectGetMinY(x));
                copy(input, row, CGRectMake(0, -m, width, height), sizeRect(*row));
                copy(row, input, CGRectMake(0, 0, row->size().width, m), whole);
            }
            if (CGRectGetMaxY(z) < CGRectGetMaxY(x)) {
                const int h = static_cast<int>(CGRectGetMaxY(x) - CGRectGetMaxY(z));
                const int c = static_cast<int>(height - h);
                // The same shift along y: height 12 with a bottom margin of 2 gives `c` 10, and
                // row 9, the last of the content, is repeated.
                copy(input, row, CGRectMake(0, 1 - c, width, height), sizeRect(*row));
                copy(row, input, CGRectMake(0, c, row->size().width, h), whole);
            }
        }
    } else if (edge == KivEdgeModeWrap) {
        input->setForceGPUOperationTextureTrim(true);
        const int px = static_cast<int>(z.size.width);
        const int py = static_cast<int>(z.size.height);
        // Content smaller than one pixel truncates to a period of 0, which would divide by zero in
        // the helpers and keep the loops from advancing.
        if (px <= 0 || py <= 0) return;
        const int x0 = firstRepetition(CGRectGetMinX(x), CGRectGetMinX(z), px);
        const int x1 = endOfRepetitions(CGRectGetMaxX(x), CGRectGetMaxX(z), px);
        const int y0 = firstRepetition(CGRectGetMinY(x), CGRectGetMinY(z), py);
        const int y1 = endOfRepetitions(CGRectGetMaxY(x), CGRectGetMaxY(z), py);
        if (y0 >= y1 || x0 >= x1) return;
        // Moves a rectangle from level pixels to input pixels for the repetition starting at (atX,
        // atY). With the area at -10, content at 0 and a repetition at -12, a tile at 5 lands at 5
        // + 10 - 0 - 12 = 3.
        const auto shifted = [&](CGRect r, int atX, int atY) {
            return CGRectOffset(CGRectOffset(CGRectOffset(r, -CGRectGetMinX(x), -CGRectGetMinY(x)),
                                         -static_cast<int>(CGRectGetMinX(z)), -static_cast<int>(CGRectGetMinY(z))),
                              atX, atY);
        };
        // A tile far from the area can still reach it through a repetition, so the whole level is
        // asked for.
        const std::vector<CGPoint> everyTile = buffer->storageLocationsInRect(CGRectInfinite, level);
        for (int y = y0; y < y1; y += py) {
            for (int xx = x0; xx < x1; xx += px) {
                for (const CGPoint& location : everyTile) {
                    // The pulled tile's count is given back at the end of each pass, and the tile
                    // is pulled again for the next repetition.
                    const KivAuxStorageUse use = KivAuxStorageUse::adopt(pullChildTile(child, location, level));
                    const StoragePtr& tile = use.get();
                    if (tile && !tile->isEmpty()) {
                        const CGRect placed = shifted(KivMipmapBuffer::rectInPixelsForRect(tile->untrimmedRectInDocumentSpace(), level), xx, y);
                        if (CGRectIntersectsRect(placed, whole)) {
                            // The tile is drawn at its untrimmed place while the input's texture
                            // coordinates mark only its trimmed part, as fractions of the input.
                            // In an input 100 wide, trimmed columns 20 to 60 give x 0.2 and width
                            // 0.4. They go back to the whole input after each copy.
                            const CGRect trimmed =
                                CGRectIntersection(shifted(KivMipmapBuffer::rectInPixelsForRect(tile->rectInDocumentSpace(), level), xx, y), whole);
                            input->setTextureCoords(CGRectMake(trimmed.origin.x / width, trimmed.origin.y / height,
                                                               trimmed.size.width / width,
                                                               trimmed.size.height / height));
                            copy(tile, input, placed, whole);
                            input->setTextureCoords(CGRectMake(0, 0, 1, 1));
                        }
                    }
                }
            }
        }
    }
}

// Works in place on an input that already has its RAM block and its content, which clamp reads
// from. Other modes need nothing here.
void KivGraphProcessor::fillRAMEdges(KivStorage2& input, CGRect x, CGRect z, int64_t edge) {
    if (edge != KivEdgeModeClamp && edge != KivEdgeModeBlack) return;
    const int width = input.width();
    const int height = input.height();
    const int32_t bpp = input.bytesPerPixel();
    // The content is made relative to the input's first pixel: an area 8 wide starting at -2 with
    // content from 0 to 4 gives 2 to 6.
    const CGRect inside = CGRectIntegral(CGRectOffset(CGRectIntersection(z, x), -x.origin.x, -x.origin.y));
    const bool hasContent = hasArea(inside);
    // The bounds are half-open and held within the storage, so no copy leaves it. Without content
    // they all move to the far edge: `top` equals the height, every row then counts as margin, and
    // black covers the whole input.
    const int left = hasContent ? std::clamp(static_cast<int>(CGRectGetMinX(inside)), 0, width) : width;
    const int right = hasContent ? std::clamp(static_cast<int>(CGRectGetMaxX(inside)), left, width) : width;
    const int top = hasContent ? std::clamp(static_cast<int>(CGRectGetMinY(inside)), 0, height) : height;
    const int bottom = hasContent ? std::clamp(static_cast<int>(CGRectGetMaxY(inside)), top, height) : height;
    // Steps by the storage's own row length, which may exceed the pixels' bytes, and widens the
    // row number so the product does not overflow an int.
    const auto at = [&](int px, int py) { return input.data8() + static_cast<int64_t>(py) * input.bytesPerRow() + px * bpp; };
    if (edge == KivEdgeModeBlack) {
        // Black is converted to the input's format once and then copied per pixel; the array has
        // room for pixels of up to 16 bytes.
        uint8_t black[16] = {};
        const uint8_t opaqueBlack[4] = {0, 0, 0, 255};
        if (input.format() == KivPixelFormat::RGBA8) {
            std::memcpy(black, opaqueBlack, 4);
        } else {
            KivPixelTools::convertFrom(KivPixelFormat::RGBA8, input.format(), opaqueBlack, black, 0, 0, 0, false);
        }
        for (int py = 0; py < height; ++py) {
            const bool wholeRow = py < top || py >= bottom;
            for (int px = 0; px < width; ++px) {
                if (wholeRow || px < left || px >= right) std::memcpy(at(px, py), black, bpp);
            }
        }
        return;
    }
    if (!hasContent || left >= right || top >= bottom) return;
    for (int py = top; py < bottom; ++py) {
        // With left 2 and right 6 in a width of 8, pixels 0 and 1 take pixel 2, and pixels 6 and 7
        // take pixel 5.
        for (int px = 0; px < left; ++px) std::memcpy(at(px, py), at(left, py), bpp);
        for (int px = right; px < width; ++px) std::memcpy(at(px, py), at(right - 1, py), bpp);
    }
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    // Has to follow the side fill: the copied rows then include their side margins, which the loop
    // above does not fill outside the content's rows.
    for (int py = 0; py < top; ++py) std::memcpy(at(0, py), at(0, top), rowBytes);
    for (int py = bottom; py < height; ++py) std::memcpy(at(0, py), at(0, bottom - 1), rowBytes);
}

// A single texture serves all callers. Asking for another colour repaints it in place and another
// format replaces it, so a storage returned earlier does not keep its colour past the next call.
std::shared_ptr<KivAuxStorage> KivGraphProcessor::getFillStorageWithColor(const Color& color, int64_t format) {
    if (!fillStorage_ || fillStorage_->format() != format) {
        if (fillStorage_) fillStorage_->cleanup();
        fillStorage_ = KivAuxStorage::initWithSize(CGSizeMake(1, 1), color, format);
        fillStorage_->setName(QStringLiteral("Fill storage"));
        fillStorage_->setTextureCoords(CGRectMake(0, 0, 1, 1));
        fillStorage_->allocVRAM();
        fillWithColor(*fillStorage_, color);
        fillStorageColor_ = color;
    }
    // A texture made just above has its colour recorded already, so this repaints only a reused
    // one.
    if (!fillStorageColor_ || !(*fillStorageColor_ == color)) {
        fillWithColor(*fillStorage_, color);
        fillStorageColor_ = color;
    }
    return fillStorage_;
}

// Reused while format and height match, still holding the pixels of its last use, so the caller
// must draw into it before reading it.
std::shared_ptr<KivAuxStorage> KivGraphProcessor::getEdgeVerticalStorageWithHeight(double height, int64_t format) {
    if (!edgeVerticalStorage_ || edgeVerticalStorage_->format() != format ||
        edgeVerticalStorage_->size().height != height) {
        if (edgeVerticalStorage_) edgeVerticalStorage_->cleanup();
        edgeVerticalStorage_ = KivAuxStorage::initWithSize(CGSizeMake(1, height), Color::clearColor(), format);
        edgeVerticalStorage_->setName(QStringLiteral("Edge Vert storage"));
        edgeVerticalStorage_->setTextureCoords(CGRectMake(0, 0, 1, 1));
        edgeVerticalStorage_->allocVRAM();
    }
    return edgeVerticalStorage_;
}

// The one-pixel-high counterpart, matched by width. A different width or format cleans up the
// storage returned before.
std::shared_ptr<KivAuxStorage> KivGraphProcessor::getEdgeHorizontalStorageWithWidth(double width, int64_t format) {
    if (!edgeHorizontalStorage_ || edgeHorizontalStorage_->format() != format ||
        edgeHorizontalStorage_->size().width != width) {
        if (edgeHorizontalStorage_) edgeHorizontalStorage_->cleanup();
        edgeHorizontalStorage_ = KivAuxStorage::initWithSize(CGSizeMake(width, 1), Color::clearColor(), format);
        edgeHorizontalStorage_->setName(QStringLiteral("Edge Horiz storage"));
        edgeHorizontalStorage_->setTextureCoords(CGRectMake(0, 0, 1, 1));
        edgeHorizontalStorage_->allocVRAM();
    }
    return edgeHorizontalStorage_;
}

