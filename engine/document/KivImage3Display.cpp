/*
 * Turns the composited display of the document into images of a requested size, and keeps the
 * display's tiles clean for that. The composite is a mipmap buffer owned by the root layers'
 * display, where level 1 is full size and each further level halves it. An export picks the
 * smallest level that still covers the target, cleans that level's dirty tiles through the graph
 * processor, then resizes, crops or shifts the result in short-lived buffers which have to be
 * cleaned up here. On the CPU renderer, one export first derives reduced levels from the level
 * below, leaving to the graph whatever could not be derived.
 */
#include "engine/document/KivImage3.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivDisplay.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {
// The scale that fits (w, h) into (W, H).
double fittingScale(CGSize size, CGSize into) {
    // The side that is relatively longer sets the scale, so the other side fits with room to
    // spare: 400 x 200 into 100 x 100 compares 2 with 1 and gives 100 / 400 = 0.25, hence 100 x
    // 50. The result exceeds 1 for a small image, so callers cap it where they do not want
    // enlargement.
    return size.width / size.height > into.width / into.height ? into.width / size.width : into.height / size.height;
}

// Rounded to whole pixels, never below 1.
CGSize roundedTarget(double width, double height) {
    // A very flat image would otherwise lose a side: 1000 x 2 scaled by 0.1 has a height of 0.2,
    // which rounds to 0 and is raised to 1.
    return CGSizeMake(std::max(1.0, std::round(width)), std::max(1.0, std::round(height)));
}

// A one-level buffer of the size at the document's top-left corner in the format, clear where nothing is drawn.
std::shared_ptr<KivMipmapBuffer> temporaryBuffer(const QString& name, CGSize size, int64_t format) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setName(name);
    buffer->setRectInDocumentSpace(CGRectMake(0, 0, size.width, size.height));
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(0, 0));
    buffer->setFormat(format);
    buffer->setColorForCreatedStorages(Color::clearColor());
    // Only level 1 is prepared, so users of this buffer read and write bufferInLevel(1). Whoever
    // receives the buffer has to call cleanup() on it.
    buffer->prepareMipmapsFromLevel(1, 1);
    buffer->bufferInLevel(1)->updateTileDataIfNecessary();
    return buffer;
}

// --- Reduced display levels ---------------------------------------------------------------------
//
// A reduced level of the display can be made from the clean level below it
// instead of compositing every layer again at that level: each pixel is the
// mean of its 2 x 2 block weighted by alpha, as the layers' own mipmaps are
// made. Only the part of a tile that changed since it was last made is made
// again. This runs on the CPU and only where the renderer does too.

// Straight RGBA bytes in a square tile of the grid, rows tightly packed, drawn from the top-left corner.
bool reducibleTile(const KivStorage2& tile, int32_t side) {
    // The pixel loops address bytes as row * side * 4 + column * 4, so any other format, packing
    // or origin has to be refused. The size of the texture coordinates is left unchecked because a
    // tile at the document's edge may show only part of itself; the quarters handle that through
    // lastColumn and lastRow.
    const CGRect coords = tile.textureCoords();
    return tile.format() == KivPixelFormat::RGBA8 && !tile.halfPacked() && tile.width() == side &&
           tile.height() == side && tile.bytesPerRow() == side * 4 && coords.origin.x == 0 && coords.origin.y == 0;
}

// One quarter's source: a tile of the level below, its visible pixels and their rows.
struct Quarter {
    // Stays false for a quarter outside the document, whose pixels then come out clear.
    bool present = false;
    std::optional<std::array<uint8_t, 4>> color;  // a plain tile's every pixel
    std::vector<uint8_t> rows;                    // rows firstRow... of a tile with pixels
    // The index of the tile row stored first in `rows`; it has to be subtracted before indexing,
    // since only the rows needed are copied.
    int firstRow = 0;
    int lastColumn = -1;  // the last visible column and row
    int lastRow = -1;
};

std::array<uint8_t, 4> bytesOf(const Color& color) {
    // Clamping comes first so that a component outside 0 to 1 cannot wrap around in the byte; 0.5
    // becomes 127.5 and rounds to 128.
    const auto byte = [](double value) { return uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); };
    return {byte(color.red()), byte(color.green()), byte(color.blue()), byte(color.alpha())};
}

// Makes the pixels [x0, x1) x [y0, y1) of a reduced tile from its quarters into `out`
// (rows of `outStride` bytes, the rectangle's first pixel at `out`); pixels of a missing quarter are clear.
void reducePixels(const std::array<Quarter, 4>& quarters, int half, int x0, int y0, int x1, int y1, uint8_t* out,
                  std::size_t outStride) {
    const auto rows = static_cast<std::size_t>(y1 - y0);
    // A band gets at least 16 rows, so small rectangles are not split: 20 rows make one band, 40
    // rows make at most two.
    const std::size_t bands = std::clamp<std::size_t>(WorkerPool::shared().threadCount(), 1, std::max<std::size_t>(rows / 16, 1));
    WorkerPool::shared().apply(bands, [&](std::size_t band) {
        // Neighbouring bands share the same boundary expression, so they leave no gap and no
        // overlap even when the rows do not divide evenly. Each band therefore writes its own
        // lines of `out` and needs no lock.
        const int from = y0 + int(rows * band / bands);
        const int to = y0 + int(rows * (band + 1) / bands);
        for (int y = from; y < to; ++y) {
            uint8_t* line = out + std::size_t(y - y0) * outStride;
            const int qy = y >= half ? 1 : 0;
            for (int x = x0; x < x1; ++x) {
                uint8_t* pixel = line + std::size_t(x - x0) * 4;
                const Quarter& quarter = quarters[std::size_t(qy * 2 + (x >= half ? 1 : 0))];
                // Tested before the plain colour, so a plain tile with no visible pixels also
                // gives clear ones.
                if (!quarter.present || quarter.lastColumn < 0 || quarter.lastRow < 0) {
                    std::fill(pixel, pixel + 4, uint8_t(0));
                    continue;
                }
                if (quarter.color) {
                    std::copy(quarter.color->begin(), quarter.color->end(), pixel);
                    continue;
                }
                // At the visible edge the block shrinks to the visible pixels.
                const int sx = 2 * (x % half), sy = 2 * (y % half);
                // With half = 128, x = 130 lies in a right-hand quarter and reads columns 4 and 5.
                // If lastColumn is 4, both indices become 4 and that column counts twice, which
                // leaves the mean of the visible pixels unchanged and keeps hidden ones out. Rows
                // work the same way.
                const int cx0 = std::min(sx, quarter.lastColumn), cx1 = std::min(sx + 1, quarter.lastColumn);
                const int cy0 = std::min(sy, quarter.lastRow), cy1 = std::min(sy + 1, quarter.lastRow);
                // A source row is 2 * half pixels of 4 bytes, the full width of the tile below.
                const std::size_t stride = std::size_t(half) * 8;
                const uint8_t* row0 = quarter.rows.data() + std::size_t(cy0 - quarter.firstRow) * stride;
                const uint8_t* row1 = quarter.rows.data() + std::size_t(cy1 - quarter.firstRow) * stride;
                const std::array<const uint8_t*, 4> block = {row0 + cx0 * 4, row0 + cx1 * 4, row1 + cx0 * 4,
                                                             row1 + cx1 * 4};
                // The sum of four alphas, at most 1020, is both the divisor for the colours and
                // four times the new alpha.
                const unsigned alpha = unsigned(block[0][3]) + block[1][3] + block[2][3] + block[3][3];
                for (int c = 0; c < 3; ++c) {
                    unsigned sum = 0;
                    if (alpha > 0) {
                        // Weighting keeps clear pixels from darkening an edge: one opaque pixel
                        // with red 255 beside three clear ones gives red 255 * 255 / 255 = 255 and
                        // alpha (255 + 2) / 4 = 64. Adding half the divisor rounds to nearest.
                        for (const uint8_t* p : block) sum += unsigned(p[c]) * p[3];
                        pixel[c] = uint8_t((sum + alpha / 2) / alpha);
                    } else {
                        // With no alpha there is nothing to weight by, and dividing by it would be
                        // a division by zero, so the colours are averaged plainly.
                        for (const uint8_t* p : block) sum += p[c];
                        pixel[c] = uint8_t((sum + 2) / 4);
                    }
                }
                pixel[3] = uint8_t((alpha + 2) / 4);
            }
        }
    });
}

// Makes a dirty tile of a reduced level from the level below; false, leaving it dirty, when
// a tile below is dirty or missing, or either holds pixels this cannot read or write.
bool reduceTileFromLevelBelow(const KivMipmapBuffer& display, KivTiledBuffer& below, KivStorage2& tile, int32_t level) {
    const int side = display.tileSize();
    const int half = side / 2;
    // The tile has to split into four equal quarters, hence the even side.
    if (side < 2 || side % 2 != 0 || !reducibleTile(tile, side)) return false;
    // The part that changed, in the tile's pixels, with a pixel more on each side for the rounding.
    CGRect changed = CGRectMake(0, 0, side, side);
    const CGRect dirty = tile.dirtyRectInDocumentSpace();
    // A null or infinite dirty rectangle does not say what changed, so the whole tile is made
    // again.
    if (!CGRectIsNull(dirty) && !CGRectIsInfinite(dirty)) {
        const CGRect untrimmed = tile.untrimmedRectInDocumentSpace();
        const CGRect area = CGRectIntersection(dirty, untrimmed);
        // The change lies wholly outside this tile, so its pixels still hold and only the flag is
        // cleared.
        if (CGRectIsNull(area)) {
            tile.setDirty(false);
            return true;
        }
        // Document units per pixel of this level: 1 at level 1, 4 at level 3. At level 3, a change
        // from 10 to 30 units into the tile covers pixels 2.5 to 7.5, which grow to 2 to 8 by
        // rounding outwards and to 1 to 9 by the extra pixel.
        const double scale = std::ldexp(1.0, level - 1);
        const CGRect pixels = CGRectMake((area.origin.x - untrimmed.origin.x) / scale,
                                         (area.origin.y - untrimmed.origin.y) / scale, area.size.width / scale,
                                         area.size.height / scale);
        changed = CGRectIntersection(CGRectInset(CGRectIntegral(pixels), -1, -1), CGRectMake(0, 0, side, side));
    }
    // A plain-coloured tile is remade in full however little of it changed. The rectangle is then
    // reset, because the write below expects every row at full width.
    const bool whole = tile.plainColor() || CGRectEqualToRect(changed, CGRectMake(0, 0, side, side));
    if (whole) changed = CGRectMake(0, 0, side, side);
    const int x0 = int(changed.origin.x), y0 = int(changed.origin.y);
    const int x1 = x0 + int(changed.size.width), y1 = y0 + int(changed.size.height);

    // The quarters left to right, top to bottom, from the top-left one's tile below.
    const CGPoint first = KivMipmapBuffer::topLeftMipmapLocationForLocation(tile.location(), level);
    // Gathered completely before the tile is written, so a refusal on any quarter leaves the
    // tile's pixels as they were.
    std::array<Quarter, 4> quarters;
    for (std::size_t q = 0; q < 4; ++q) {
        const CGPoint location = CGPointMake(first.x + double(q % 2), first.y + double(q / 2));
        // A quarter outside the document has no tile and leaves its pixels clear.
        if (!below.containsLocation(location)) continue;
        const auto source = below.storageAtLocation(location, false);
        // A dirty source would pass stale pixels upwards. Returning false keeps this tile dirty,
        // so the graph processor can still composite it.
        if (!source || source->dirty() || !reducibleTile(*source, side)) return false;
        Quarter& quarter = quarters[q];
        quarter.present = true;
        const CGRect coords = source->textureCoords();
        // The texture size is the visible share of the tile: 0.3 of 256 is 76.8, rounded up to 77
        // columns, so the last is 76. A share of zero gives -1, which marks the quarter as having
        // nothing visible.
        quarter.lastColumn = std::min(side, int(std::ceil(coords.size.width * side))) - 1;
        quarter.lastRow = std::min(side, int(std::ceil(coords.size.height * side))) - 1;
        if (source->plainColor()) {
            quarter.color = bytesOf(*source->plainColor());
            continue;
        }
        // The rows the quarter's part of the changed rectangle reads.
        const int qy = q >= 2 ? 1 : 0;
        // In the reduced tile's rows. With side 256 and changed rows 100 to 140, the upper
        // quarters take 100 to 128 and read source rows 200 to 255, while the lower ones take 128
        // to 140 and read 0 to 23.
        const int top = std::max(y0, qy * half), bottom = std::min(y1, qy * half + half);
        // No changed row falls in this quarter, or it shows nothing, so reducePixels will not
        // touch its empty `rows`.
        if (top >= bottom || quarter.lastRow < 0) continue;
        // Both ends are held to the last visible row, as reducePixels does when reading. A
        // rectangle wholly past the visible edge thus still gets that one row to repeat.
        quarter.firstRow = std::min(2 * (top - qy * half), quarter.lastRow);
        const int last = std::min(2 * (bottom - qy * half) - 1, quarter.lastRow);
        quarter.rows.resize(std::size_t(last - quarter.firstRow + 1) * std::size_t(side) * 4);
        if (!source->unswapIfNecessary() ||
            !source->copyRowsTo(quarter.firstRow, last - quarter.firstRow + 1, quarter.rows.data()))
            return false;
    }

    const std::size_t stride = std::size_t(x1 - x0) * 4;
    std::vector<uint8_t> made(stride * std::size_t(y1 - y0));
    reducePixels(quarters, half, x0, y0, x1, y1, made.data(), stride);
    // A full write replaces all the pixels, so their old contents do not matter. A partial write
    // keeps the rest, so the tile's own data has to be brought back first.
    if (whole) {
        if (!tile.replaceRowsWith(0, side, made.data())) return false;
    } else if (!tile.unswapIfNecessary() || !tile.replaceRectWith(changed, made.data(), stride)) {
        return false;
    }
    // Reached only after the write succeeded; clearing the flag earlier would hide a tile with old
    // pixels from the graph processor.
    tile.setDirty(false);
    return true;
}

// Makes what it can of the dirty tiles of levels 2 to `level` from the level below each.
void reduceDisplayLevels(const KivMipmapBuffer& display, int32_t level) {
    if (!KivGPUContext::rendersOnTheCPU()) return;
    // Upward order matters: level 3 reads the tiles of level 2 made in the previous round. A tile
    // refused at one level stays dirty and so makes the tile above it refuse as well.
    for (int32_t each = 2; each <= level; ++each) {
        const auto buffer = display.bufferInLevel(each);
        const auto below = display.bufferInLevel(each - 1);
        if (!buffer || !below) return;
        for (const auto& tile : buffer->dirtyStorages()) (void)reduceTileFromLevelBelow(display, *below, *tile, each);
    }
}
}  // namespace

// --- Display buffer ---------------------------------------------------------------------------

std::shared_ptr<KivTiledBuffer> KivImage3::getGLBufferForLevel(int32_t level) const {
    // Null means there is no display buffer to read, and callers in this class treat it as nothing
    // to clean or export.
    if (!rootLayers_ || !rootLayers_->display() || !rootLayers_->display()->mipmapBuffer()) return nullptr;
    return rootLayers_->display()->mipmapBuffer()->bufferInLevel(level);
}

void KivImage3::updateTilesVisibility() {
    if (!rootLayers_ || !rootLayers_->display() || !rootLayers_->display()->mipmapBuffer()) return;
    const auto shownBy = canvas();
    // Without a canvas the empty rectangle is passed, so no part of the document counts as shown.
    rootLayers_->display()->mipmapBuffer()->updateTilesVisibility(shownBy ? shownBy->canvasRectInDocumentSpace()
                                                                          : CGRectZero);
}

void KivImage3::scaleToFit() {
    if (const auto shown = canvas()) shown->scaleToFit();
}

// Brings one level up to date by asking the graph processor for each dirty tile. The graph is
// updated before the buffer and node are fetched, so both belong to its current state. The storage
// returned is wanted only for the cleaning it causes, so it is unlocked at once; keeping it would
// leave the lock held.
void KivImage3::cleanDisplayBufferInLevel(int32_t level) {
    updateGraphIfNecessary();
    const auto buffer = getGLBufferForLevel(level);
    const auto node = displayNode();
    if (!buffer || !node) return;
    KivGraphProcessor& processor = KivProcessingManager::sharedInstance().graphProcessor();
    for (const auto& tile : buffer->dirtyStorages())
        if (const auto clean = processor.getCleanStorageWithNode(node, tile->location(), level))
            KivGraphProcessor::auxUnlockOperationStorage(clean);
}

// Takes a position in the tile grid of level 1, not a point in the document;
// cleanDisplayBufferInArea does that conversion.
void KivImage3::cleanDisplayBufferAtLocation(CGPoint location) {
    updateGraphIfNecessary();
    const auto node = displayNode();
    if (!node) return;
    if (const auto clean = KivProcessingManager::sharedInstance().graphProcessor().getCleanStorageWithNode(node, location, 1))
        KivGraphProcessor::auxUnlockOperationStorage(clean);
}

// Cleans the level 1 tiles under the area's four corners, which covers an area no wider or higher
// than one tile. Tiles lying between the corners of a larger area are not visited.
void KivImage3::cleanDisplayBufferInArea(CGRect area) {
    const auto buffer = getGLBufferForLevel(1);
    if (!buffer || CGRectIsNull(area)) return;
    std::set<std::pair<double, double>> cleaned;
    for (const CGPoint corner : {CGPointMake(CGRectGetMinX(area), CGRectGetMinY(area)),
                                 CGPointMake(CGRectGetMaxX(area), CGRectGetMinY(area)),
                                 CGPointMake(CGRectGetMinX(area), CGRectGetMaxY(area)),
                                 CGPointMake(CGRectGetMaxX(area), CGRectGetMaxY(area))}) {
        const auto tile = buffer->storageAtPoint(corner);
        // Corners outside the buffer find no tile, and several corners of a small area find the
        // same one; the set makes sure it is processed once.
        if (!tile || !cleaned.insert({tile->location().x, tile->location().y}).second) continue;
        cleanDisplayBufferAtLocation(tile->location());
    }
}

// --- Composite images -------------------------------------------------------------------------------

std::shared_ptr<KivStorage2> KivImage3::exportStorageWithAttachedCGImage(bool attached) {
    cleanDisplayBuffer();
    const auto level = getGLBufferForLevel(1);
    if (!level) return nullptr;
    return attached ? level->exportWithAttachedCGImage() : level->exportToRAMStorage();
}

QImage KivImage3::exportOSImage() {
    const auto storage = exportStorageWithAttachedCGImage(false);
    if (!storage) return {};
    QImage image = storage->getOSImage();
    storage->cleanup();
    return image;
}

QImage KivImage3::exportOSImageWithScreenScale() {
    const auto storage = exportStorageWithAttachedCGImage(false);
    if (!storage) return {};
    QImage image = storage->getOSImageWithScreenScale();
    storage->cleanup();
    return image;
}

int32_t KivImage3::levelForTargetSize(CGSize target) const {
    const auto display = rootLayers_ && rootLayers_->display() ? rootLayers_->display()->mipmapBuffer() : nullptr;
    if (!display || display->levels() < 1) return 1;
    // Stops at the last level before one that would be smaller than the target on either side, so
    // the later resize shrinks rather than enlarges. For 4000 x 3000 and a target of 900 x 675,
    // halving gives 2000 x 1500, then 1000 x 750, then 500 x 375, which is too small, so level 3
    // with 1000 x 750 is chosen. A target larger than half the image gives level 1.
    for (int32_t m = 1;; ++m) {
        const double divisor = std::ldexp(1.0, m);
        if (size_.width / divisor < target.width || size_.height / divisor < target.height || m >= display->levels())
            return m;
    }
}

std::shared_ptr<KivMipmapBuffer> KivImage3::scaledImageSourceForLevel(int32_t level, bool* temporary) {
    cleanDisplayBufferInLevel(level);
    *temporary = level != 1;
    // This is the display's own buffer, not a copy, so the caller must not clean it up;
    // `temporary` tells the two cases apart.
    if (level == 1) return rootLayers_->display()->mipmapBuffer();
    const auto levelBuffer = getGLBufferForLevel(level);
    const QImage copy = levelBuffer->getOSImage();
    // The chosen level is copied into level 1 of a buffer of its own, so callers read
    // bufferInLevel(1) whichever level was picked.
    auto buffer = temporaryBuffer(QStringLiteral("Image Temp Buffer"), CGSizeMake(copy.width(), copy.height()),
                                  levelBuffer->format());
    buffer->bufferInLevel(1)->loadCGImage(copy, 2, CGPointMake(0, 0));
    return buffer;
}

// Returns either the display's own buffer, when no scaling is needed, or a new one the caller has
// to clean up. A maxScale of 1 keeps a small image from being enlarged.
std::shared_ptr<KivMipmapBuffer> KivImage3::getMipmapBufferWithMaxSize(CGSize maxSize, double maxScale) {
    if (!rootLayers_ || !rootLayers_->display() || maxSize.width <= 0 || maxSize.height <= 0) return nullptr;
    const double scale = std::min(fittingScale(size_, maxSize), maxScale);
    const CGSize target = roundedTarget(size_.width * scale, size_.height * scale);
    bool temporary = false;
    const auto source = scaledImageSourceForLevel(levelForTargetSize(target), &temporary);
    if (CGSizeEqualToSize(target, size_) && !temporary) return source;
    auto resized = temporaryBuffer(QStringLiteral("Resized Image Buffer"), target, source->format());
    if (!resizeToRect(*source->bufferInLevel(1), CGRectMake(0, 0, target.width, target.height),
                      *resized->bufferInLevel(1), 2, false)) {
        // A failed resize yields null, but the temporary source is still released below.
        resized->cleanup();
        resized.reset();
    }
    if (temporary) source->cleanup();
    return resized;
}

QImage KivImage3::getOSImageWithMaxSize(CGSize maxSize, double maxScale) {
    const auto buffer = getMipmapBufferWithMaxSize(maxSize, maxScale);
    if (!buffer) return {};
    QImage image = buffer->bufferInLevel(1)->getOSImage();
    // Comparing with the display's buffer decides ownership; cleaning up that one would destroy
    // the live composite.
    if (buffer != rootLayers_->display()->mipmapBuffer()) buffer->cleanup();
    return image;
}

QImage KivImage3::getUnscaledOSImageWithMinSize(CGSize minSize) {
    if (!rootLayers_ || minSize.width <= 0 || minSize.height <= 0) return {};
    // Capped at 1, as no level is larger than the document. The result is the chosen level as it
    // is, so it may exceed the fitted size: 1000 x 750 for a fit of 900 x 675.
    const double scale = std::min(fittingScale(size_, minSize), 1.0);
    const int32_t level = levelForTargetSize(roundedTarget(size_.width * scale, size_.height * scale));
    updateGraphIfNecessary();
    if (rootLayers_->display() && rootLayers_->display()->mipmapBuffer())
        reduceDisplayLevels(*rootLayers_->display()->mipmapBuffer(), level);
    cleanDisplayBufferInLevel(level);
    const auto buffer = getGLBufferForLevel(level);
    return buffer ? buffer->getOSImage() : QImage();
}

QImage KivImage3::getOSImageWithExactSize(CGSize size, double maxScale, bool fill) {
    // Written as a negated comparison so that a NaN side is refused too.
    if (!rootLayers_ || !(size.width > 0) || !(size.height > 0)) return {};
    const double w = size_.width;
    const double h = size_.height;
    const double W = size.width;
    const double H = size.height;
    double e = 0;
    double f = 0;
    double pw = 0;
    double ph = 0;
    bool crop = false;
    if (!fill) {
        // The whole image is shown and the rest stays clear: 400 x 200 into 100 x 100 becomes 100
        // x 50, leaving 50 rows, so it is placed 25 rows down.
        const double s = std::min(fittingScale(size_, size), maxScale);
        e = w * s;
        f = h * s;
        pw = W - e;
        ph = H - f;
    } else if (W > w || H > h) {
        // Larger than the image: the band of the image with the shape of the size, enlarged.
        const double m = std::min(W / H > w / h ? w / W : h / H, 999999.9);
        // Here e and f measure a part of the image, not of the output. For 400 x 200 and a size of
        // 500 x 500, m is 200 / 500 = 0.4, so a 200 x 200 square starting at column 100 is cut out
        // and enlarged. maxScale plays no part in this case.
        e = W * m;
        f = H * m;
        pw = w - e;
        ph = h - f;
        crop = true;
    } else {
        // The larger of the two scales covers the whole size: 400 x 200 into 100 x 100 takes 0.5
        // and becomes 200 x 100, with pw = -100. A smaller maxScale wins over filling and leaves
        // clear margins.
        const double s = std::min(w / h < W / H ? W / w : H / h, maxScale);
        e = w * s;
        f = h * s;
        pw = W - e;
        ph = H - f;
    }
    const CGSize scaled = roundedTarget(e, f);
    // Half the spare room on each side centres the image. A negative offset pushes it past the
    // edges, where it is cut off, and whole pixels avoid a second resampling.
    const CGPoint offset = CGPointMake(std::round(pw / 2), std::round(ph / 2));

    if (crop) {
        // The band is enlarged, so it is cut from the full-size level; a reduced one would lose
        // detail.
        cleanDisplayBuffer();
        const auto whole = getGLBufferForLevel(1)->exportToRAMStorage();
        whole->cropToRect(CGRectMake(offset.x, offset.y, scaled.width, scaled.height));
        const auto exact = KivStorage2::initWithSize(size, Color::clearColor(), whole->format());
        resizeToSize(*whole, size, *exact, false, true, CGPointMake(0, 0));
        QImage image = exact->getOSImage();
        whole->cleanup();
        exact->cleanup();
        return image;
    }

    bool temporary = false;
    const auto source = scaledImageSourceForLevel(levelForTargetSize(scaled), &temporary);
    const auto resized = temporaryBuffer(QStringLiteral("Resized Image Buffer"), scaled, source->format());
    const bool resizedWell = resizeToRect(*source->bufferInLevel(1), CGRectMake(0, 0, scaled.width, scaled.height),
                                          *resized->bufferInLevel(1), 1, false);
    // Released whether or not the resize worked, since its pixels are no longer needed.
    if (temporary) source->cleanup();
    const auto exact = temporaryBuffer(QStringLiteral("Exact Size Image Buffer"), size, resized->format());
    QImage image;
    // The shift runs only on a successful resize; otherwise the null image is returned. The
    // destination starts clear, so whatever the shifted image does not cover stays transparent.
    if (resizedWell && offsetByVector(*resized->bufferInLevel(1), offset, *exact->bufferInLevel(1)))
        image = exact->bufferInLevel(1)->getOSImage();
    resized->cleanup();
    exact->cleanup();
    return image;
}
