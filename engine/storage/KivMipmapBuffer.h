#pragma once

#include "engine/storage/KivPixelFormat.h"
#include "platform/CGRect.h"
#include "platform/Color.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KivStorage2;
class KivTiledBuffer;

// The pixels of one layer, group content, effect, selection or display node as a
// set of mipmap levels, each a sparse grid of tiles (`KivTiledBuffer`). Level 1 is
// full size; level L covers the same document area at scale 1/2^(L−1), so a tile
// of level L (always `tileSize` pixels) covers tileSize × 2^(L−1) document units.
// The mipmap buffer fixes the geometry its levels share: the document rectangle
// the content occupies, the document position of tile (0, 0), the tile size and
// the pixel format. Main thread only.
class KivMipmapBuffer : public std::enable_shared_from_this<KivMipmapBuffer> {
public:
    static std::shared_ptr<KivMipmapBuffer> createMipmapBuffer();
    ~KivMipmapBuffer();
    KivMipmapBuffer(const KivMipmapBuffer&) = delete;
    KivMipmapBuffer& operator=(const KivMipmapBuffer&) = delete;

    // The largest grid a level may have; a rectangle whose level-1 grid is larger
    // (a layer origin from a document file far outside the document, for
    // instance) is refused by the callers that take rectangles from files.
    static constexpr int64_t kMaxTilesPerLevel = 1 << 16;
    // Whether the level-1 grid of a rectangle, with this offset and tile size, stays
    // within kMaxTilesPerLevel (false for non-finite values).
    static bool gridIsWithinLimits(CGRect rect, CGPoint offset, int32_t tileSize = 512);

    // --- Levels ------------------------------------------------------------------
    // New tiled buffers for the levels first to last (none when last < first),
    // named like this buffer and replacing those present; `levels` becomes last.
    void prepareMipmapsFromLevel(int32_t first, int32_t toLevel);
    // Makes an existing tiled buffer the given level, named like this buffer; its
    // tile size and format stay.
    void attachBuffer(const std::shared_ptr<KivTiledBuffer>& buffer, int32_t toLevel);
    // The level's buffer or null; level 0 is read as 1.
    std::shared_ptr<KivTiledBuffer> bufferInLevel(int32_t level) const;
    // Whether bufferInLevel answers a buffer, without taking a reference to it.
    bool hasBufferInLevel(int32_t level) const;
    const std::map<int32_t, std::shared_ptr<KivTiledBuffer>>& allBuffers() const { return buffers_; }

    // --- Geometry ----------------------------------------------------------------
    // (integer part of 2^(L−1)) × tileSize; level 0 is read as 1.
    int32_t tileSizeForLevel(int32_t level) const;
    CGRect untrimmedTileRectAtLocation(CGPoint location, int32_t inLevel) const;
    CGRect trimmedTileRectAtLocation(CGPoint location, int32_t inLevel) const;
    CGRect textureCoordsAtLocation(CGPoint location, int32_t inLevel) const;
    // Sets the tile's trimmed and untrimmed document rectangles and texture
    // coordinates from its location and level.
    void updateTileData(KivStorage2& tile) const;
    // The tile locations x0 ≤ x < x1, y0 ≤ y < y1 covering the rectangle's part
    // inside the content, as (x0, y0, x1 − x0, y1 − y0); null when it misses.
    CGRect gridRectForRect(CGRect rect, int32_t level) const;
    // Every location of the grid rectangle, rows from the top, each from the left.
    std::vector<CGPoint> storageLocationsInRect(CGRect rect, int32_t level) const;
    // Each side / 2^(L−1) rounded half away from zero; level 0 is read as 1.
    static CGSize sizeInPixelsForSize(CGSize size, int32_t inLevel);
    // The rectangle scaled into level L's pixels (rounded half away from zero, then
    // standardised); unchanged at level 1 or below, and for the null rectangle.
    static CGRect rectInPixelsForRect(CGRect rect, int32_t inLevel);

    // The four tiles of the level below that make a tile: (2x, 2y), (2x + 1, 2y),
    // (2x, 2y + 1), (2x + 1, 2y + 1). The level is not used.
    static CGPoint topLeftMipmapLocationForLocation(CGPoint location, int32_t inLevel);
    static CGPoint topRightMipmapLocationForLocation(CGPoint location, int32_t inLevel);
    static CGPoint bottomLeftMipmapLocationForLocation(CGPoint location, int32_t inLevel);
    static CGPoint bottomRightMipmapLocationForLocation(CGPoint location, int32_t inLevel);

    // --- Tiles -------------------------------------------------------------------
    // Every tile of every level gets a texture for reading and writing.
    void preloadStorages();
    // Every tile of every level becomes visible when its document rectangle
    // meets the visible rectangle (the part of the document shown by the active
    // canvas; the zero rectangle when no document is active), invisible otherwise.
    void updateTilesVisibility(CGRect visibleRect);
    void dirtyTilesInRect(CGRect rect);
    void mipmapDirtyTilesInRect(CGRect rect);
    // Union of the level-1 tiles' content bounds in document space; null when none.
    CGRect contentBoundsInDocumentSpace();

    void invalidateTileData();
    // Brings every level's tile geometry up to date, then resets the colour for
    // created tiles to the clear colour.
    void updateBuffersTileData();
    // Releases every level's tiles; the buffer then holds no levels and cannot get
    // new ones.
    void cleanup();
    bool isCleanedUp() const { return cleanedUp_; }

    QString description() const;

    // --- Properties ----------------------------------------------------------------
    const QString& name() const { return name_; }
    // Also renames every level, with "Mipmap Buffer" in the name replaced by "Buffer".
    void setName(const QString& name);
    CGRect rectInDocumentSpace() const { return rectInDocumentSpace_; }
    void setRectInDocumentSpace(CGRect rect);
    CGPoint offsetToDocumentTopLeftCornerInDocumentSpace() const { return offset_; }
    void setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPoint offset);
    Color colorForCreatedStorages() const { return colorForCreatedStorages_; }
    void setColorForCreatedStorages(Color color) { colorForCreatedStorages_ = color; }
    bool blockAutocreateStorages() const { return blockAutocreateStorages_; }
    void setBlockAutocreateStorages(bool value) { blockAutocreateStorages_ = value; }
    bool dontSwapHighestMipmap() const { return dontSwapHighestMipmap_; }
    void setDontSwapHighestMipmap(bool value) { dontSwapHighestMipmap_ = value; }
    int32_t tileSize() const { return tileSize_; }
    void setTileSize(int32_t value) { tileSize_ = value; }
    int64_t format() const { return format_; }
    void setFormat(int64_t value) { format_ = value; }
    int32_t levels() const { return levels_; }
    void setLevels(int32_t value) { levels_ = value; }

private:
    KivMipmapBuffer() = default;
    QString levelName() const;

    std::map<int32_t, std::shared_ptr<KivTiledBuffer>> buffers_;
    bool blockAutocreateStorages_ = false;
    bool dontSwapHighestMipmap_ = false;
    bool cleanedUp_ = false;
    int32_t tileSize_ = 512;
    int32_t levels_ = 0;
    QString name_;
    Color colorForCreatedStorages_ = Color::clearColor();
    int64_t format_ = KivPixelFormat::RGBA8;
    CGPoint offset_;
    CGRect rectInDocumentSpace_ = CGRectZero;
};
