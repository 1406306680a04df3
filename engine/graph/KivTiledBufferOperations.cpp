/*
 * Fills, converts and copies whole tiled buffers, and gathers the tiles under a rectangle into one
 * storage in RAM or in a texture. The content operations visit the tiles one by one, and the
 * buffer copies look up or create the matching destination tile before copying into it. The two
 * gathering functions place the tiles relative to the rectangle and then paint what lies outside
 * the document by edge mode. Draws share operations and small scratch textures cached on the
 * buffer, so state set on them for one draw has to be undone before the next.
 */
#include "engine/graph/KivTiledBufferOperations.h"

#include "engine/graph/KivCopyPackOperation.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivOperationRun.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Drops the fraction towards 0, so -2.7 becomes -2. A value that is not finite, as a null
// rectangle can yield, counts as 0, because converting it to an integer is undefined.
int64_t truncated(double value) { return std::isfinite(value) ? int64_t(std::trunc(value)) : 0; }

template <typename Body>
void forEachTile(KivTiledBuffer& buffer, const Body& body) {
    installTileAreaClearing();
    const auto all = buffer.allStorages();
    for (const auto& tile : *all) body(*tile);
}

// Runs a copy and lets go of its buffers, so the cached operation holds none.
void runCopy(KivOperation2& op, KivStorage2& input, KivStorage2& output, CGRect inputRect, CGRect outputRect) {
    runOperation(op, input, output, inputRect, outputRect);
    op.setInputStorage1(nullptr);
    op.setOutputStorage(nullptr);
}

// The outside part of a requested rectangle R against the document D, in whole
// pixels of a w × h result: the number of columns or rows of each strip, each
// limited to the result.
struct EdgeStrips {
    int64_t left = 0, right = 0, top = 0, bottom = 0;
};

// A request of columns -10 to 90 against a document of 0 to 80 gives 10 columns on the left and 10
// on the right of a result 100 wide. An overhang of less than one pixel gives no strip.
EdgeStrips edgeStrips(CGRect requested, CGRect document, int64_t w, int64_t h) {
    const CGRect r = CGRectStandardize(requested);
    const CGRect d = CGRectStandardize(document);
    EdgeStrips strips;
    if (CGRectGetMinX(r) < CGRectGetMinX(d)) strips.left = truncated(CGRectGetMinX(d) - CGRectGetMinX(r));
    if (CGRectGetMaxX(r) > CGRectGetMaxX(d)) strips.right = truncated(CGRectGetMaxX(r) - CGRectGetMaxX(d));
    if (CGRectGetMinY(r) < CGRectGetMinY(d)) strips.top = truncated(CGRectGetMinY(d) - CGRectGetMinY(r));
    if (CGRectGetMaxY(r) > CGRectGetMaxY(d)) strips.bottom = truncated(CGRectGetMaxY(r) - CGRectGetMaxY(d));
    // A rectangle wholly outside the document would give strips larger than the result: columns
    // 200 to 300 against a document ending at 80 overhang by 220, which is cut to the 100 columns
    // there are.
    strips.left = std::clamp<int64_t>(strips.left, 0, w);
    strips.right = std::clamp<int64_t>(strips.right, 0, w);
    strips.top = std::clamp<int64_t>(strips.top, 0, h);
    strips.bottom = std::clamp<int64_t>(strips.bottom, 0, h);
    return strips;
}

// The clipped part of the requested rectangle in unit coordinates of the rectangle.
CGRect clippedTextureCoords(CGRect requested, CGRect clipped) {
    // With a request of -10 to 90 and a clipped part of 0 to 80 the origin is 10 / 100 = 0.1 and
    // the extent 80 / 100 = 0.8. The early return also keeps an empty request from dividing by 0.
    if (CGRectIsNull(clipped) || requested.size.width <= 0 || requested.size.height <= 0) return CGRectZero;
    return CGRectMake((clipped.origin.x - requested.origin.x) / requested.size.width,
                      (clipped.origin.y - requested.origin.y) / requested.size.height,
                      clipped.size.width / requested.size.width, clipped.size.height / requested.size.height);
}

// Hands out the strip cached in the slot and replaces it when the size or format differs. A reused
// strip still holds the pixels of its last use and a new one is not cleared here, so a caller must
// draw into it before reading from it.
std::shared_ptr<KivAuxStorage> edgeStrip(std::shared_ptr<KivAuxStorage>& slot, CGSize size, int64_t format,
                                         const char* name) {
    if (slot && (slot->format() != format || slot->size() != size)) {
        slot->cleanup();
        slot.reset();
    }
    if (!slot) {
        slot = KivAuxStorage::initWithSize(size, Color::clearColor(), format);
        slot->setName(QString::fromUtf8(name));
        slot->setTextureCoords(CGRectMake(0, 0, 1, 1));
        slot->allocVRAM();
    }
    return slot;
}

}  // namespace

// --- Whole-buffer content operations ---------------------------------------------------------

void installTileAreaClearing() {
    // The clearer is one static hook for tiled buffers. The entry points below that may touch
    // tiles install it themselves, so their callers need no set-up step.
    KivTiledBuffer::setUselessAreasClearer([](KivStorage2& tile) { clearUselessAreas(tile); });
}

void clear(KivTiledBuffer& buffer) {
    forEachTile(buffer, [](KivStorage2& tile) { clear(tile); });
}

void fillWithColor(KivTiledBuffer& buffer, const Color& color) {
    forEachTile(buffer, [&](KivStorage2& tile) { fillWithColor(tile, color); });
}

void fillWithColor(KivTiledBuffer& buffer, const Color& color, CGRect inRect) {
    installTileAreaClearing();
    for (const auto& tile : buffer.storagesInRect(inRect)) {
        const CGPoint origin = tile->untrimmedRectInDocumentSpace().origin;
        // The rectangle is moved into the tile's own coordinates and may reach past the tile: one
        // starting at 200 begins at -56 in a tile whose origin is 256.
        fillWithColor(*tile, color, CGRectOffset(inRect, -origin.x, -origin.y));
    }
}

void makeOpaqueWithColor(KivTiledBuffer& buffer, const Color& color) {
    forEachTile(buffer, [&](KivStorage2& tile) { makeOpaqueWithColor(tile, color); });
}

void invert(KivTiledBuffer& buffer) {
    forEachTile(buffer, [](KivStorage2& tile) {
        // Inverting works from the pixels the tile already has, so a swapped-out tile is brought
        // back first.
        tile.unswapIfNecessary();
        invert(tile);
    });
}

void convertToFormat(KivTiledBuffer& buffer, int64_t format, const Color& withColor, bool alphaOnly) {
    forEachTile(buffer, [&](KivStorage2& tile) {
        tile.unswapIfNecessary();
        convertToFormat(tile, format, withColor, alphaOnly);
        clearUselessAreas(tile);
    });
    // Changed only after the tiles have been converted. getRAMStorageWithRect creates its result
    // in the buffer's format, so this has to agree with what the tiles hold.
    buffer.setFormat(format);
}

// --- Copies -------------------------------------------------------------------------------------

namespace {
// Copies the source tile into the buffer's tile at its location, as copyTilesFromTiledBuffer does.
void copyTileIntoTiledBuffer(KivTiledBuffer& buffer, const std::shared_ptr<KivStorage2>& sourceTile, bool pack,
                             bool inRAM) {
    const auto mip = buffer.mipmapBuffer();
    // The lookup must be able to create a missing destination tile even in a buffer that blocks
    // this, so the block is lifted for this one call and its former value put back before any
    // return.
    const bool blocked = mip && mip->blockAutocreateStorages();
    if (mip) mip->setBlockAutocreateStorages(false);
    const auto tile = buffer.storageAtLocation(sourceTile->location());
    if (mip) mip->setBlockAutocreateStorages(blocked);
    // Without a destination there is nothing to write, and when both lookups lead to the same tile
    // its pixels are already in place.
    if (!tile || tile == sourceTile) return;
    // The RAM copies are tried in turn, from RAM and then from a texture. If both decline, the
    // ordinary copy below still runs; a packing copy skips them, since it has to go through
    // copyAndPackTo.
    if (inRAM && !pack && (copyRAMPixelsIntoRAM(*sourceTile, *tile) || copyTexturePixelsIntoRAM(*sourceTile, *tile)))
        return;
    if (pack)
        copyAndPackTo(*sourceTile, *tile);
    else
        copyTo(*sourceTile, *tile);
}
}  // namespace

void copyTilesFromTiledBuffer(KivTiledBuffer& buffer, KivTiledBuffer& source, bool pack, bool inRAM) {
    installTileAreaClearing();
    const auto tiles = source.allStorages();
    // Only locations that the source has are written; tiles the buffer holds elsewhere keep their
    // content.
    for (const auto& sourceTile : *tiles) copyTileIntoTiledBuffer(buffer, sourceTile, pack, inRAM);
}

void copyTilesAtLocationsFromTiledBuffer(KivTiledBuffer& buffer, KivTiledBuffer& source,
                                         const std::vector<CGPoint>& locations, bool pack, bool inRAM) {
    installTileAreaClearing();
    for (const CGPoint location : locations)
        if (const auto sourceTile = source.storageAtLocation(location, false))
            copyTileIntoTiledBuffer(buffer, sourceTile, pack, inRAM);
}

std::shared_ptr<KivTiledBuffer> initWithTiledBuffer(KivTiledBuffer& other) {
    auto buffer = KivTiledBuffer::init();
    buffer->setFormat(other.format());
    buffer->setLevel(other.level());
    buffer->setName(other.name() + QStringLiteral("cpy"));
    // Lent for the duration of the copy, because the tile lookup reads and lifts the creation
    // block through the mipmap buffer. It is taken away again below, so the result stands alone
    // and the rectangle functions then see a null document for it.
    buffer->setMipmapBuffer(other.mipmapBuffer());
    copyTilesFromTiledBuffer(*buffer, other);
    buffer->setMipmapBuffer(nullptr);
    return buffer;
}

std::shared_ptr<KivTiledBuffer> copy(KivTiledBuffer& source) {
    auto buffer = KivTiledBuffer::init();
    // Unlike initWithTiledBuffer, this copy stays tied to the source's mipmap buffer and so keeps
    // the same document rectangle for its edges.
    buffer->setMipmapBuffer(source.mipmapBuffer());
    buffer->setName(source.name());
    buffer->setTileSize(source.tileSize());
    buffer->setLevel(source.level());
    buffer->setFormat(source.format());
    copyTilesFromTiledBuffer(*buffer, source);
    return buffer;
}

std::shared_ptr<KivMipmapBuffer> copy(KivMipmapBuffer& source) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setName(source.name());
    buffer->setColorForCreatedStorages(source.colorForCreatedStorages());
    buffer->setRectInDocumentSpace(source.rectInDocumentSpace());
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(source.offsetToDocumentTopLeftCornerInDocumentSpace());
    // A copied block does not stop the levels below from being filled, as copyTileIntoTiledBuffer
    // lifts it around its lookups.
    buffer->setBlockAutocreateStorages(source.blockAutocreateStorages());
    buffer->setDontSwapHighestMipmap(source.dontSwapHighestMipmap());
    buffer->setTileSize(source.tileSize());
    buffer->setFormat(source.format());
    for (const auto& [level, levelBuffer] : source.allBuffers()) {
        auto levelCopy = KivTiledBuffer::init();
        // The level has to know its new mipmap buffer before its tiles are copied: the lookup of
        // destination tiles takes the creation block from there, and tying it to the source would
        // mix the two.
        levelCopy->setMipmapBuffer(buffer);
        levelCopy->setName(levelBuffer->name());
        levelCopy->setTileSize(levelBuffer->tileSize());
        levelCopy->setLevel(levelBuffer->level());
        levelCopy->setFormat(levelBuffer->format());
        copyTilesFromTiledBuffer(*levelCopy, *levelBuffer);
        buffer->attachBuffer(levelCopy, level);
        levelCopy->setName(levelBuffer->name());  // attaching names it after the mipmap buffer
    }
    buffer->setLevels(source.levels());
    buffer->setColorForCreatedStorages(source.colorForCreatedStorages());
    return buffer;
}

// --- Cached operations and scratch textures ------------------------------------------------------

std::shared_ptr<KivOperation2> copyOperation(KivTiledBuffer& buffer) {
    // The operation lives in a slot of the buffer and serves its later copies too. Anything set on
    // it beyond the storages, such as a draw clip, must therefore be reset after use.
    return cachedOperation<KivPassthroughOperation>(buffer.cachedCopyOperation(), "Buffer Copy");
}

std::shared_ptr<KivOperation2> copyPackOperation(KivTiledBuffer& buffer) {
    return cachedOperation<KivCopyPackOperation>(buffer.cachedCopyPackOperation(), "Copy Pack Operation");
}

// Returns a single pixel of the colour, which a copy stretches over any area. The cached texture
// is rebuilt when the format differs, only refilled when the colour differs, and otherwise
// returned as it is. The returned storage belongs to the cache, so a later call with another
// colour changes it for earlier holders as well.
std::shared_ptr<KivAuxStorage> getFillVRAMStorageWithColor(KivTiledBuffer& buffer, const Color& color, int64_t withFormat) {
    auto& fill = buffer.cachedFillStorage();
    auto& fillColor = buffer.cachedFillStorageColor();
    if (!fill || fill->format() != withFormat) {
        if (fill) fill->cleanup();
        fill = KivAuxStorage::initWithSize(CGSizeMake(1, 1), color, withFormat);
        fill->setName(QStringLiteral("Fill storage"));
        fill->setTextureCoords(CGRectMake(0, 0, 1, 1));
        fill->allocVRAM();
        fillWithColor(*fill, color);
        fillColor = color;
    } else if (!fillColor || !(*fillColor == color)) {
        fillWithColor(*fill, color);
        fillColor = color;
    }
    return fill;
}

std::shared_ptr<KivAuxStorage> getEdgeVerticalStorageWithHeight(KivTiledBuffer& buffer, int32_t height, int64_t withFormat) {
    // One column wide and as high as the result, so a result of another height replaces the cached
    // strip.
    return edgeStrip(buffer.cachedEdgeVerticalStorage(), CGSizeMake(1, height), withFormat, "Edge Vert storage");
}

std::shared_ptr<KivAuxStorage> getEdgeHorizontalStorageWithWidth(KivTiledBuffer& buffer, int32_t width, int64_t withFormat) {
    return edgeStrip(buffer.cachedEdgeHorizontalStorage(), CGSizeMake(width, 1), withFormat, "Edge Horiz storage");
}

// The tiles' pixels under `result` (its untrimmed rectangle in document
// space), cleared first where `clear`. A large result is written on the
// worker pool, a band of its rows a thread: the tiles are locked here and
// their rows copied there. A tile whose pixels are coded otherwise than the
// result's is copied afterwards on this thread.
void copyTilesInto(KivTiledBuffer& buffer, const std::vector<std::shared_ptr<KivStorage2>>& tiles, KivStorage2& result,
                   bool clear) {
    // Below this many bytes one thread copies the tiles.
    constexpr int64_t kPooledBytes = int64_t(1) << 20;
    // The result must already hold RAM pixels here, as they are written without a check;
    // getRAMStorageWithRect returns before this call when there are none.
    const int64_t rowBytes = result.bytesPerRow(), bpp = result.bytesPerPixel();
    std::vector<std::shared_ptr<KivStorage2>> coded;
    // Rows of a tile that land in the result: `rows` rows from result row `toY`.
    struct Block {
        const uint8_t* from = nullptr;
        int64_t fromStride = 0, toX = 0, toY = 0, width = 0, rows = 0;
    };
    std::vector<Block> blocks;
    std::vector<KivStorage2Lock> locks;
    // The limit is 1,048,576 bytes, so a 512 × 512 result of 4 bytes a pixel without row padding
    // is just large enough for the pool. For a smaller one the tiles with content go to the list
    // copied on this thread.
    const bool pooled = rowBytes * result.height() >= kPooledBytes;
    // The locks are kept until the function returns, because the blocks hold raw pointers into the
    // tiles that the bands read later.
    locks.reserve(pooled ? tiles.size() : 0);
    const CGPoint origin = result.untrimmedRectInDocumentSpace().origin;
    for (const auto& tile : tiles) {
        if (tile->isEmpty()) continue;
        // The bands copy plain bytes, which only works where the packing and the pixel size of the
        // tile and the result agree.
        if (!pooled || tile->halfPacked() != result.halfPacked() || tile->bytesPerPixel() != bpp) {
            coded.push_back(tile);
            continue;
        }
        locks.emplace_back(*tile, KivStorage2Lock::Access::Read);
        const CGRect inter = CGRectIntersection(tile->rectInDocumentSpace(), result.rectInDocumentSpace());
        if (!tile->data8() || CGRectIsNull(inter)) continue;
        const CGPoint tileOrigin = tile->untrimmedRectInDocumentSpace().origin;
        // Clipped to both buffers, as a copy on this thread would be.
        int64_t fromX = truncated(inter.origin.x - tileOrigin.x), fromY = truncated(inter.origin.y - tileOrigin.y);
        int64_t toX = truncated(inter.origin.x - origin.x), toY = truncated(inter.origin.y - origin.y);
        // Leading columns or rows that would fall before the start of either buffer are skipped in
        // both. With fromX = -3 and toX = 5 the skip is 3, giving 0 and 8, and the width below
        // loses the same 3.
        const int64_t skipX = std::max<int64_t>({0, -fromX, -toX}), skipY = std::max<int64_t>({0, -fromY, -toY});
        fromX += skipX, toX += skipX, fromY += skipY, toY += skipY;
        // The width is the smallest of what the intersection, the tile and the result have left,
        // so a block never reads or writes past the end of a row.
        const int64_t width = std::min({truncated(inter.size.width) - skipX, int64_t(tile->width()) - fromX,
                                        int64_t(result.width()) - toX});
        const int64_t rows = std::min({truncated(inter.size.height) - skipY, int64_t(tile->height()) - fromY,
                                       int64_t(result.height()) - toY});
        if (width <= 0 || rows <= 0) continue;
        blocks.push_back({tile->data8() + fromY * tile->bytesPerRow() + fromX * bpp, tile->bytesPerRow(), toX, toY,
                          width, rows});
    }
    if (pooled) {
        const int height = result.height();
        // Several bands per thread even out bands with more or less to copy, and there are never
        // more bands than rows. With 7 workers and 1000 rows this makes 32 bands.
        const int bands = std::min(height, int(dispatchWorkerCount() + 1) * 4);
        dispatchApply(std::size_t(bands), [&](std::size_t band) {
            // The end of one band is computed like the start of the next, so the bands meet
            // without gap or overlap and the last ends at the full height. Of 32 bands over 1000
            // rows the first covers rows 0 to 30, the second 31 to 61. No row is written by two
            // threads.
            const int64_t first = int64_t(height) * int64_t(band) / bands;
            const int64_t last = int64_t(height) * int64_t(band + 1) / bands;
            uint8_t* rows = result.data8() + first * rowBytes;
            // A band clears just its own rows, before its copies. Clearing further would wipe
            // pixels another band may have written already.
            if (clear) std::memset(rows, 0, std::size_t((last - first) * rowBytes));
            // A block spanning several bands is shared out by rows. One of 30 rows from result row
            // 20 gives the band of rows 31 to 61 its rows 31 to 49, read from the block's rows 11
            // to 29.
            for (const Block& block : blocks)
                for (int64_t y = std::max(first, block.toY); y < std::min(last, block.toY + block.rows); ++y)
                    std::memcpy(result.data8() + y * rowBytes + block.toX * bpp,
                                block.from + (y - block.toY) * block.fromStride, std::size_t(block.width * bpp));
        });
    } else if (clear) {
        std::memset(result.data8(), 0, std::size_t(result.height()) * std::size_t(rowBytes));
    }
    // These come last, after the clear and once dispatchApply has finished with its bands, so
    // nothing overwrites them or writes beside them.
    for (const auto& tile : coded) buffer.ramCopyWithInput(*tile, result);
}

// --- Rectangles with edges ---------------------------------------------------------------------------

std::shared_ptr<KivStorage2> getRAMStorageWithRect(KivTiledBuffer& buffer, CGRect rect, int edgeMode) {
    const auto mip = buffer.mipmapBuffer();
    // Without a mipmap buffer there is no document: the clipped part is null, the result is
    // cleared before the copies, and a clamp has no inside pixel to repeat.
    const CGRect document = mip ? mip->rectInDocumentSpace() : CGRectNull;
    const CGRect clipped = CGRectIntersection(rect, document);
    auto result = KivStorage2::initWithSize(CGRectStandardize(rect).size, Color::clearColor(), buffer.format());
    result->setName(QStringLiteral("RAM buffer"));
    // Cleared once, and only where no tile is copied in.
    result->allocRAMForOverwrite();
    // A failed allocation is returned as it is, before the rectangles are set, so a caller has to
    // check data8() first.
    if (!result->data8()) return result;
    // The memory was not initialised, so the clear may be left out only if the copies reach the
    // whole result: the request lies within the document, rows have no padding, a tile was found
    // for the expected number of locations, and none of them is empty.
    const auto tiles = buffer.storagesInRect(rect);
    // Row padding is never copied into: only rows without it can go uncleared.
    const bool covered = mip && CGRectEqualToRect(clipped, CGRectStandardize(rect)) &&
                         int64_t(result->width()) * result->bytesPerPixel() == result->bytesPerRow() &&
                         tiles.size() == mip->storageLocationsInRect(rect, buffer.level()).size() &&
                         std::none_of(tiles.begin(), tiles.end(), [](const auto& tile) { return tile->isEmpty(); });
    result->setLevel(buffer.level());
    result->setUntrimmedRectInDocumentSpace(rect);
    result->setRectInDocumentSpace(clipped);
    result->setTextureCoords(clippedTextureCoords(rect, clipped));
    result->setPlainColor(std::nullopt);
    copyTilesInto(buffer, tiles, *result, !covered);

    const int64_t w = result->width(), h = result->height();
    const EdgeStrips strips = edgeStrips(rect, document, w, h);
    const CGRect textureCoords = result->textureCoords();
    // The edge steps address the result from corner to corner, so the coordinates cover all of it
    // while they run. The clipped part is put back at the end.
    result->setTextureCoords(CGRectMake(0, 0, 1, 1));
    if (edgeMode == KivEdgeModeTransparent || edgeMode == KivEdgeModeBlack) {
        const Color color = edgeMode == KivEdgeModeBlack ? Color::blackColor() : Color::clearColor();
        if (strips.left) fillWithColor(*result, color, CGRectMake(0, 0, double(strips.left), double(h)));
        if (strips.right) fillWithColor(*result, color, CGRectMake(double(w - strips.right), 0, double(strips.right), double(h)));
        if (strips.top) fillWithColor(*result, color, CGRectMake(0, 0, double(w), double(strips.top)));
        if (strips.bottom) fillWithColor(*result, color, CGRectMake(0, double(h - strips.bottom), double(w), double(strips.bottom)));
    } else if (edgeMode == KivEdgeModeClamp && !CGRectIsNull(clipped)) {
        // Left, right, top, bottom: the corners receive the inside part's corner pixel.
        const auto n = [](int64_t value) { return int32_t(value); };
        // For a width of 100 with 10 columns outside on either side, column 10 is repeated over 0
        // to 9 and column 89 over 90 to 99. The sides go first, so that the rows repeated
        // afterwards already have them filled and carry the right pixel into the corners.
        if (strips.left) result->duplicateColumnWithContentX(n(strips.left), 0, n(strips.left));
        if (strips.right) result->duplicateColumnWithContentX(n(w - strips.right - 1), n(w - strips.right), n(strips.right));
        if (strips.top) result->duplicateRowWithContentY(n(strips.top), 0, n(strips.top));
        if (strips.bottom) result->duplicateRowWithContentY(n(h - strips.bottom - 1), n(h - strips.bottom), n(strips.bottom));
    }
    result->setTextureCoords(textureCoords);
    return result;
}

std::shared_ptr<KivStorage2> getVRAMStorageWithRect(KivTiledBuffer& buffer, CGRect rect,
                                                    std::shared_ptr<KivStorage2> destStorage, int edgeMode) {
    installTileAreaClearing();
    const auto mip = buffer.mipmapBuffer();
    const CGRect document = mip ? mip->rectInDocumentSpace() : CGRectNull;
    const int64_t format = mip ? mip->format() : buffer.format();
    // Where the renderer runs on the CPU a texture is RAM anyway: the tiles'
    // blocks are copied straight into one block, which the CPU loops read as
    // it is and a program uploads when it draws from it, instead of drawing
    // tile by tile into a new texture and reading it back.
    if (!destStorage && edgeMode != KivEdgeModeWrap && format == KivPixelFormat::RGBA8 &&
        buffer.format() == KivPixelFormat::RGBA8 && KivGPUContext::rendersOnTheCPU()) {
        // Wrap is kept off this path because getRAMStorageWithRect has no step that repeats the
        // document.
        auto gathered = getRAMStorageWithRect(buffer, rect, edgeMode);
        if (gathered && gathered->data8()) {
            gathered->setName(QStringLiteral("VRAM buffer"));
            // The whole request replaces the clipped rectangle set by the RAM path, to match what
            // the texture path below records.
            gathered->setRectInDocumentSpace(rect);
            return gathered;
        }
        // Without RAM pixels the gathered storage is of no use, so it is released and the work
        // falls through to drawing into a texture.
        if (gathered) gathered->cleanup();
    }
    // A storage passed in is not cleared at this point: where no tile or edge step draws, it keeps
    // its former pixels. Only a new one starts out transparent.
    std::shared_ptr<KivStorage2> result = std::move(destStorage);
    if (!result) {
        result = KivStorage2::initWithSize(CGRectStandardize(rect).size, Color::clearColor(), format);
        result->setName(QStringLiteral("VRAM buffer"));
        result->setLevel(buffer.level());
        result->setRectInDocumentSpace(rect);
        result->allocVRAM();
        clear(*result);
    }
    const CGRect clipped = CGRectIntersection(rect, document);
    result->setTextureCoords(clippedTextureCoords(rect, clipped));

    const auto tiles = buffer.storagesInRect(rect);
    // Empty tiles are skipped by the loop below. In a reused destination their places would go on
    // showing old pixels, so the result is cleared before the first draw.
    if (std::any_of(tiles.begin(), tiles.end(), [](const auto& tile) { return tile->isEmpty(); })) clear(*result);
    const CGSize size = result->size();
    const CGRect whole = CGRectMake(0, 0, size.width, size.height);
    KivOperation2& op = result->halfPacked() ? *copyPackOperation(buffer) : *copyOperation(buffer);
    for (const auto& tile : tiles) {
        if (tile->isEmpty()) continue;
        // Document coordinates become result pixels by taking off the request's origin: for a
        // request starting at 100, a tile at 256 is drawn at 156. Parts beyond the result are cut
        // off by its bounds.
        runCopy(op, *tile, *result, CGRectOffset(tile->untrimmedRectInDocumentSpace(), -rect.origin.x, -rect.origin.y),
                whole);
    }

    // Repeat: the document's pixels again beyond each edge, a document's size further on.
    if (edgeMode == KivEdgeModeWrap && !CGRectIsNull(document) && !CGRectIsEmpty(document) &&
        !CGRectContainsRect(document, rect)) {
        const double dw = document.size.width, dh = document.size.height;
        // Numbers the repeats the request touches, 0 being the document itself. For a document of
        // 0 to 80 and a request of -10 to 90 they run from floor(-10 / 80) = -1 to floor(89 / 80)
        // = 1. The -1 in the upper bounds keeps a request that ends exactly on the edge, at 80,
        // from adding an empty repeat.
        const double fromX = std::floor((CGRectGetMinX(rect) - CGRectGetMinX(document)) / dw);
        const double toX = std::floor((CGRectGetMaxX(rect) - CGRectGetMinX(document) - 1) / dw);
        const double fromY = std::floor((CGRectGetMinY(rect) - CGRectGetMinY(document)) / dh);
        const double toY = std::floor((CGRectGetMaxY(rect) - CGRectGetMinY(document) - 1) / dh);
        // The copies land outside the document's part of the result.
        const CGRect inside = result->textureCoords();
        result->setTextureCoords(CGRectMake(0, 0, 1, 1));
        for (double ky = fromY; ky <= toY; ++ky)
            for (double kx = fromX; kx <= toX; ++kx) {
                // The document's own place was filled by the loop above.
                if (kx == 0 && ky == 0) continue;
                // Finds the document pixels that show up in this repeat. With the same numbers and
                // kx = -1 the request moves to 70 to 170, which leaves 70 to 80 of the document;
                // dx is -80 + 10 = -70, so they land in columns 0 to 10 of the result.
                const CGRect copy = CGRectIntersection(CGRectOffset(rect, -kx * dw, -ky * dh), document);
                if (CGRectIsNull(copy) || CGRectIsEmpty(copy)) continue;
                const double dx = kx * dw - rect.origin.x, dy = ky * dh - rect.origin.y;
                // Only the document's pixels: a tile's untrimmed part beyond it would cover the neighbours.
                op.setDrawClip(CGRectOffset(copy, dx, dy));
                for (const auto& tile : buffer.storagesInRect(copy)) {
                    if (tile->isEmpty()) continue;
                    runCopy(op, *tile, *result, CGRectOffset(tile->untrimmedRectInDocumentSpace(), dx, dy), whole);
                }
                // The operation is the buffer's cached one, so a clip left on it would cut later
                // copies as well.
                op.setDrawClip(std::nullopt);
            }
        result->setTextureCoords(inside);
    }

    const int64_t w = truncated(size.width), h = truncated(size.height);
    const EdgeStrips strips = edgeStrips(rect, document, w, h);
    const CGRect textureCoords = result->textureCoords();
    result->setTextureCoords(CGRectMake(0, 0, 1, 1));
    if (edgeMode == KivEdgeModeTransparent || edgeMode == KivEdgeModeBlack) {
        const Color color = edgeMode == KivEdgeModeBlack ? Color::blackColor() : Color::clearColor();
        // One pixel is enough, as the copy stretches it over a band. The side bands run the full
        // height and the others the full width, so corners are painted twice in the same colour.
        const auto fill = getFillVRAMStorageWithColor(buffer, color, format);
        const CGRect bands[] = {CGRectMake(0, 0, double(strips.left), double(h)),
                                CGRectMake(double(w - strips.right), 0, double(strips.right), double(h)),
                                CGRectMake(0, 0, double(w), double(strips.top)),
                                CGRectMake(0, double(h - strips.bottom), double(w), double(strips.bottom))};
        for (const CGRect band : bands)
            if (band.size.width > 0 && band.size.height > 0) runCopy(*copyOperation(buffer), *fill, *result, band, whole);
    } else if (edgeMode == KivEdgeModeClamp && !CGRectIsNull(clipped)) {
        KivOperation2& copyOp = *copyOperation(buffer);
        if (strips.left || strips.right) {
            // The edge column goes through a separate strip, because a draw cannot reliably sample
            // the texture it is writing to.
            const auto strip = getEdgeVerticalStorageWithHeight(buffer, int32_t(h), format);
            const CGRect stripRect = CGRectMake(0, 0, 1, double(h));
            if (strips.left) {
                // Shifting the result left by the strip's width puts its first inside column at 0,
                // the only column the strip has. The second copy stretches that column over the
                // outside part.
                runCopy(copyOp, *result, *strip, CGRectMake(double(-strips.left), 0, size.width, size.height), stripRect);
                runCopy(copyOp, *strip, *result, CGRectMake(0, 0, double(strips.left), double(h)), whole);
            }
            if (strips.right) {
                const int64_t e = w - strips.right;
                // The last inside column is e - 1, so the shift is 1 - e: with a width of 100 and
                // 10 columns outside, e is 90 and column 89 lands in the strip.
                runCopy(copyOp, *result, *strip, CGRectMake(double(1 - e), 0, size.width, size.height), stripRect);
                runCopy(copyOp, *strip, *result, CGRectMake(double(e), 0, double(strips.right), double(h)), whole);
            }
        }
        // Done after the sides: the rows picked up here span the full width with the side columns
        // already filled, which gives the corners their pixels.
        if (strips.top || strips.bottom) {
            const auto strip = getEdgeHorizontalStorageWithWidth(buffer, int32_t(w), format);
            const CGRect stripRect = CGRectMake(0, 0, double(w), 1);
            if (strips.top) {
                runCopy(copyOp, *result, *strip, CGRectMake(0, double(-strips.top), size.width, size.height), stripRect);
                runCopy(copyOp, *strip, *result, CGRectMake(0, 0, double(w), double(strips.top)), whole);
            }
            if (strips.bottom) {
                const int64_t e = h - strips.bottom;
                // As on the right, 1 - e brings row e - 1, the last one inside, to the top of the
                // strip.
                runCopy(copyOp, *result, *strip, CGRectMake(0, double(1 - e), size.width, size.height), stripRect);
                runCopy(copyOp, *strip, *result, CGRectMake(0, double(e), double(w), double(strips.bottom)), whole);
            }
        }
    }
    // The copies above needed the full unit square; from here on the coordinates again mark the
    // document's part of the result.
    result->setTextureCoords(textureCoords);
    return result;
}

std::vector<Color> colorsInArea(KivTiledBuffer& buffer, CGRect rect) {
    // Black mode makes pixels outside the document read as black. No destination is passed, so the
    // area is a fresh storage and can be released below without touching the buffer.
    const auto area = getVRAMStorageWithRect(buffer, rect, nullptr, KivEdgeModeBlack);
    // The colours are read on the CPU, so an area drawn as a texture has to be brought into RAM
    // first.
    area->moveToRAM();
    std::vector<Color> colors = area->colorsArray();
    area->cleanup();
    return colors;
}
