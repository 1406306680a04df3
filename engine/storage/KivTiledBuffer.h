#pragma once

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorageOwner.h"
#include "engine/storage/KivTileList.h"
#include "platform/CGRect.h"
#include "platform/Color.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivAuxStorage;
class KivLayerFileTiles;
class KivMipmapBuffer;
class KivOperation2;
class KivStorage2;

// Errors of the PSD layer loading.
extern const QString KivPSDPixelsErrorDomain;  // "KivPSDPixelsErrorDomain"
enum KivPSDPixelsError : qint64 {
    KivPSDPixelsErrorBadSize = 1,      // empty, not finite or beyond the image limits
    KivPSDPixelsErrorBadChannels = 2,  // a channel count the pixel format cannot hold
    KivPSDPixelsErrorShortData = 3,    // fewer bytes than the rows need
    KivPSDPixelsErrorNoFormat = 4,     // no document model to read the colour mode
};

// One mipmap level of a layer, drawable or graph node as a sparse grid of tiles:
// pixel buffers of tileSize × tileSize pixels keyed by their integer location. The
// owning mipmap buffer supplies the geometry; tiles are created on demand as
// plain-colour buffers without pixel memory, their document geometry is refreshed
// lazily when the document rectangle changes, and tiles that fall wholly outside
// it are deleted. A tiled buffer without a mipmap buffer is a detached copy: it
// keeps the tiles it was given and never creates new ones. Main thread only.
//
// Operations that draw with pixel operations (fills, GPU copies, whole-buffer
// conversions, tile copies) are in engine/graph/KivTiledBufferOperations.h.
class KivTiledBuffer : public KivStorageOwner, public std::enable_shared_from_this<KivTiledBuffer> {
public:
    // The side of a new buffer's tiles, in pixels.
    static constexpr int32_t kDefaultTileSize = 512;

    static std::shared_ptr<KivTiledBuffer> init();
    ~KivTiledBuffer() override;
    KivTiledBuffer(const KivTiledBuffer&) = delete;
    KivTiledBuffer& operator=(const KivTiledBuffer&) = delete;

    // What clears the parts of a tile outside the document at a geometry refresh
    // (`clearUselessAreas` of the tile's content operations). The operation
    // layer installs it; without one the refresh leaves the tiles' pixels alone.
    using TileAreaClearer = std::function<void(KivStorage2&)>;
    static void setUselessAreasClearer(TileAreaClearer clearer);

    // --- Tiles ----------------------------------------------------------------------
    // "%d_%d" of the location truncated to integers.
    static QString storageKeyAtTileLocation(CGPoint location);
    std::shared_ptr<KivStorage2> storageAtLocation(CGPoint location) { return storageAtLocation(location, true); }
    // The tile at the location, created (plain, in the colour for created tiles)
    // when allowed: creation is asked for, the mipmap buffer does not block it and
    // the location lies inside the buffer. Null otherwise.
    std::shared_ptr<KivStorage2> storageAtLocation(CGPoint location, bool create);
    // Puts the tile at the location and makes it this buffer's: it takes the
    // buffer's level and geometry (and follows them later) and is marked dirty.
    void addStorage(const std::shared_ptr<KivStorage2>& tile, CGPoint atLocation);
    // Cleans the tile up and removes it.
    void deleteStorage(const std::shared_ptr<KivStorage2>& tile);
    // The trimmed tile rectangle of the location in this level is not empty.
    bool containsLocation(CGPoint location) const;
    // Every tile; the list is kept until a tile is added or deleted, so a caller
    // walking it while tiles come and go walks the old list (the answer owns it).
    KivTileList allStorages();
    std::vector<std::shared_ptr<KivStorage2>> dirtyStorages();
    std::vector<std::shared_ptr<KivStorage2>> visibleStorages();
    std::vector<std::shared_ptr<KivStorage2>> dirtyVisibleStorages();
    bool isAnyVisibleStorageDirty();
    // Tiles whose trimmed document rectangle meets the rectangle.
    std::vector<std::shared_ptr<KivStorage2>> storagesInRect(CGRect rect);
    // The same into a list the caller keeps (emptied first), which allocates nothing once it has grown.
    void storagesInRect(CGRect rect, std::vector<std::shared_ptr<KivStorage2>>& into);
    // The first tile whose trimmed document rectangle contains the point.
    std::shared_ptr<KivStorage2> storageAtPoint(CGPoint point);
    // Marks the tiles meeting the rectangle dirty (and for their smaller levels to be redone).
    // Nothing is walked while every tile is known to be dirty as a whole.
    void dirtenStoragesInRect(CGRect rect);
    // Marks the tiles meeting the rectangle as needing their smaller levels redone.
    void mipmapDirtenStoragesInRect(CGRect rect);
    // Heard from a tile of this buffer: it is dirty as a whole no longer.
    void tileDirtWasCleaned(bool mipmap) override;
    bool containsHalfPacked();
    // The grid rectangle of the mipmap buffer's document rectangle in this level.
    CGRect gridRect() const;
    // The grid rectangle of a rectangle taken in level 1.
    CGRect gridRectForPixelsRect(CGRect rect) const;
    std::vector<CGPoint> storagesLocationsInPixelsRect(CGRect rect) const;
    int32_t tileSizeInDocumentSpace() const;
    size_t storageCount() const { return storages_.size(); }

    // --- Tile geometry maintenance ---------------------------------------------------
    void invalidateTileData();
    // Refreshes the tiles' geometry when it was invalidated; then, unless the mipmap
    // buffer blocks tile creation, creates the missing tiles of the grid, deletes
    // those wholly outside the document and clears the outside parts of the others.
    // False while something is left to do (tile creation blocked, no mipmap buffer).
    bool updateTileDataIfNecessary() override;
    void createMissingTiles();
    void destroyUselessTiles();
    void clearUselessStoragesAreas();

    // --- Release --------------------------------------------------------------------
    // Cleans every tile and scratch texture up and forgets them; no tile is created afterwards.
    void cleanup();

    // --- Regions (level 1 unless said otherwise) ------------------------------------
    // A new RAM buffer ("RAM Storage") of the rectangle clipped to the document (for
    // a detached copy, to its tiles), in this level's pixels and the buffer's format;
    // zero where no tile is. The caller cleans it up.
    std::shared_ptr<KivStorage2> getRAMStorageWithRect(CGRect rect);
    // The whole buffer in RAM.
    std::shared_ptr<KivStorage2> exportToRAMStorage();
    // The whole buffer in RAM with a platform image sharing its pixels (cgImage()).
    std::shared_ptr<KivStorage2> exportWithAttachedCGImage();
    // An image of the whole buffer, of that scale (device pixel ratio).
    QImage getOSImageWithScale(double scale);
    QImage getOSImage() { return getOSImageWithScale(1.0); }
    // Copies the part of the tile overlapping the RAM buffer's document rectangle into it.
    void ramCopyWithInput(KivStorage2& tile, KivStorage2& output);
    // Writes a RAM buffer made by getRAMStorageWithRect back over the same
    // rectangle (clipped to the document); the tiles touched become dirty.
    void applyRAMStorage(KivStorage2& storage, CGRect withRect);
    // Rewrites every tile of the grid from `size` pixels placed with their top-left
    // pixel at `origin`: tiles receive the source where it covers them and zero
    // elsewhere. Rows are `bytesPerRow` apart and may run upwards (a negative row
    // length, `bytes` pointing at the top row). A source of one byte per pixel
    // loaded into four-byte tiles becomes opaque grey (v, v, v, 255); other sources
    // give their first bytes per pixel. `srcFormat` is not used.
    void loadRawBytes(const uint8_t* bytes, int64_t srcFormat, CGSize size, int64_t bytesPerRow,
                      int32_t bytesPerPixel, CGPoint origin);
    // loadRawBytes with the RAM pixels of the buffer; null loads nothing, which
    // leaves every tile of the grid transparent.
    void loadStorage(KivStorage2* storage, CGPoint atOrigin);
    // Sets the buffer's format to 5 and loads the image with its top-left pixel at
    // the origin: a grey image as opaque grey, any other drawn premultiplied.
    // Demultiply mode 0 then divides colour by alpha when the image has alpha (the
    // drawn pixels are premultiplied whatever the image held), 1 always does, any
    // other value never does.
    void loadCGImage(const QImage& image, int64_t demultiply, CGPoint origin);
    // Divides colour by alpha in every tile.
    void removePremultiplication();
    // The colour of the pixel under the point; transparent where no tile is.
    Color colorAtLocation(CGPoint point);
    // Every pixel has full alpha (the corners are tried first).
    bool isOpaque();
    // Content bounds of the whole buffer, in pixels from the document rectangle's top-left.
    CGRect contentBounds();
    CGRect smartContentBounds();
    CGRect trimContentBoundsWithMode(int64_t mode);

    // --- PSD layer pixels ------------------------------------------------------------
    // The pixel format of a PSD document's colour mode and channel count. The
    // document model installs it; without one no PSD layer can be read.
    using PSDFormatSource = std::function<int64_t(uint64_t colorMode, int64_t numberOfChannels)>;
    static void setPSDFormatSource(PSDFormatSource source);
    // The document's format corrected by a layer's channel count (layers carry an
    // extra transparency channel): 1 with 2 channels gives 9, 10 with 4 gives 5,
    // 11 with 5 gives 12; every other pair keeps the format.
    static int64_t fixedFormatWithSrcFormat(int64_t format, int64_t andChannels);
    // The RGBA RAM buffer ("PSD <w>x<h>") of a layer's channel bytes: rows of width
    // × "numberOfChannels" bytes, top row first, in the format of the document's
    // "psdColorMode" and "psdNumberOfChannels" (one grey channel when "isMask");
    // the size is that of "bounds", else "width" and "height". Null with an error
    // for a size that is empty, not finite or beyond the storage manager's limits,
    // a channel count the format cannot hold, or bytes shorter than the rows.
    static std::shared_ptr<KivStorage2> storageFromDictPSD(const QVariantMap& dictionary, const QByteArray& data,
                                                           Error* error = nullptr);
    // Loads a PSD layer dictionary with the layer's top-left pixel at the
    // rectangle's origin: the storage manager's temporary buffer named by
    // "tempName" (cleaned up after this one load), else the channel bytes of the
    // file at "layerDataPath" in the format corrected for "numberOfChannels". A
    // layer mask ("masking") loads as opaque grey. A missing file, or a temporary
    // name that stands for a layer without pixels, loads nothing and succeeds;
    // channel bytes that do not fit the rectangle load nothing and return false.
    [[nodiscard]] bool loadPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat, CGRect atRect,
                                         Error* error = nullptr);
    // The file's contents; none when no file is at the path.
    static std::optional<QByteArray> readPSDDataFromPath(const QString& path);
    // Rewrites every tile of the grid (four bytes per pixel) from an RGBA RAM
    // buffer placed with its top-left pixel at the origin: a pixel with alpha
    // becomes (r, r, r, 255), a transparent one and the area outside the buffer
    // opaque white.
    void loadPSDMaskStorage(KivStorage2& storage, CGPoint atOrigin);

    // --- Bitmap form of the layer pixel file -----------------------------------------
    // The bitmap of the whole document rectangle (in this level's pixels), zero
    // where no tile is. Empty with an error when the format has no bitmap form or
    // the size is beyond the bitmap limits.
    QByteArray BMPData(Error* error = nullptr);
    // The layer pixel file of the buffer: the same bytes as
    // layerFileDataFromBMPData(BMPData()), compressed a band of tiles at a time
    // without the whole bitmap ever in memory. Empty with an error as BMPData.
    std::optional<QByteArray> layerFileData(Error* error = nullptr);
    // Loads a bitmap with its top-left pixel at the origin: every tile of the grid
    // receives the bitmap where it covers it and zero elsewhere. An unreadable
    // bitmap loads an empty image and returns false with the error; a grid beyond
    // the tile limits (an origin far away) loads nothing and returns false.
    [[nodiscard]] bool loadBMPData(const QByteArray& data, CGPoint atOrigin, Error* error = nullptr);
    // Loads a layer file decoded into tile blocks with its top-left pixel at
    // the origin, as loadBMPData loads its bitmap: every tile of the grid
    // receives its block and zero where no block is. Where the tiles keep
    // their pixels in RAM (a software renderer) a tile takes its block as it
    // is, nothing copied; other tiles copy it. The grid must be anchored at the
    // origin with tiles of the blocks' side, as a layer's content buffer is:
    // otherwise nothing is loaded and false returned (the caller then loads the
    // file's bitmap), as for a grid beyond the tile limits.
    [[nodiscard]] bool loadLayerFileTiles(KivLayerFileTiles& tiles, CGPoint atOrigin);
    // The bitmap through a RAM copy of the whole buffer.
    QByteArray BMPDataOLD(Error* error = nullptr);

    // The document rectangle in this level's pixels and the bitmap's size.
    struct BitmapLayout {
        CGRect image = CGRectNull;
        CGRect pixelRect = CGRectNull;
        int64_t width = 0, height = 0;
    };

    // --- Properties -------------------------------------------------------------------
    std::shared_ptr<KivMipmapBuffer> mipmapBuffer() const { return mipmapBuffer_.lock(); }
    void setMipmapBuffer(const std::shared_ptr<KivMipmapBuffer>& buffer) { mipmapBuffer_ = buffer; }
    const QString& name() const { return name_; }
    // Renames every tile "<name> l<level> #loc#<x>x<y>" (signed coordinates).
    void setName(const QString& name);
    int32_t tileSize() const { return tileSize_; }
    void setTileSize(int32_t value) { tileSize_ = value; }
    int32_t level() const override { return level_; }
    // Also sets the level of every tile.
    void setLevel(int32_t level);
    int64_t format() const { return format_; }
    // Changes no tile.
    void setFormat(int64_t value) { format_ = value; }
    bool dontSwapHighestMipmap() const override;
    QString description() const;

    // --- Cached operations and scratch textures ------------------------------------------
    // Slots the operation layer fills on first use and reuses: the copy and
    // copy-and-pack operations, the 1 × 1 fill texture with the colour it holds,
    // and the one-pixel edge strips. `cleanup` releases the textures.
    std::shared_ptr<KivOperation2>& cachedCopyOperation() { return copyOperation_; }
    std::shared_ptr<KivOperation2>& cachedCopyPackOperation() { return copyPackOperation_; }
    std::shared_ptr<KivAuxStorage>& cachedFillStorage() { return fillStorage_; }
    std::optional<Color>& cachedFillStorageColor() { return fillStorageColor_; }
    std::shared_ptr<KivAuxStorage>& cachedEdgeVerticalStorage() { return edgeVerticalStorage_; }
    std::shared_ptr<KivAuxStorage>& cachedEdgeHorizontalStorage() { return edgeHorizontalStorage_; }

    using TileKey = std::pair<int32_t, int32_t>;

private:
    // The layout of this level's bitmap; false with an error for a detached buffer.
    bool bitmapLayout(BitmapLayout& layout, Error* error);
    KivTiledBuffer() = default;
    static TileKey keyForLocation(CGPoint location);
    // Clears the tile's parts outside the document with the installed clearer, if any.
    static void clearUselessAreasOfTile(KivStorage2& tile);
    bool creationBlocked() const;
    void dropCache() { allStoragesCached_.reset(); }
    template <typename Keep>
    std::vector<std::shared_ptr<KivStorage2>> storagesWhere(const Keep& keep);
    // Calls visit(tile) for every tile storagesInRect answers, without gathering them.
    template <typename Visit>
    void forEachStorageInRect(CGRect rect, const Visit& visit);
    // Keys x0 ≤ x ≤ x1, y0 ≤ y ≤ y1.
    struct CellRange {
        int32_t x0, y0, x1, y1;
    };
    // The keys of the grid cells that hold every tile meeting the standardized
    // rectangle, where each tile lies in its key's cell: the buffer follows a
    // mipmap buffer, its tiles' geometry is up to date and every tile sits at
    // a whole location. None where the tiles must be walked one by one.
    std::optional<CellRange> cellsMeeting(CGRect standard) const;
    // Whether a loaded tile keeps its pixels in RAM rather than in a texture.
    static bool keepsLoadedTileInRAM(KivStorage2& tile);
    // Rewrites one tile from the source placed at the origin (loadRawBytes).
    void loadRawBytesIntoTile(KivStorage2& tile, CGPoint tileOrigin, const uint8_t* bytes, int64_t width,
                              int64_t height, int64_t bytesPerRow, int32_t bytesPerPixel, CGPoint origin);

    // Whether every tile is dirty as a whole (its dirt, or only its mipmap dirt,
    // infinite), where marking a rectangle changes nothing. Learnt by looking at
    // the tiles after a mark when not known, or after a mark of all of it; a tile
    // added is dirty as a whole, so only a tile's cleaning, or its being given
    // to another buffer (both of which it reports to the buffer it belonged
    // to), makes it false.
    enum class WholeDirt : uint8_t { unknown, yes, no };
    WholeDirt learntWholeDirt(WholeDirt known, CGRect marked, bool mipmap);
    // Whether a mark may skip the walk, with what the walk would have done to
    // the tiles' geometry done; `known` is one of the two members above.
    bool skipsMark(const WholeDirt& known);
    WholeDirt wholeDirt_ = WholeDirt::unknown;
    WholeDirt wholeMipmapDirt_ = WholeDirt::unknown;

    std::map<TileKey, std::shared_ptr<KivStorage2>> storages_;
    std::shared_ptr<const std::vector<std::shared_ptr<KivStorage2>>> allStoragesCached_;
    bool updateTileDataNeeded_ = true;
    bool updateStoragesNeeded_ = true;
    bool cleanedUp_ = false;
    // A tile was put at a location that is not whole.
    bool offGridTiles_ = false;
    int32_t tileSize_ = kDefaultTileSize;
    int32_t level_ = 1;
    std::shared_ptr<KivOperation2> copyOperation_;
    std::shared_ptr<KivOperation2> copyPackOperation_;
    std::shared_ptr<KivAuxStorage> fillStorage_;
    std::optional<Color> fillStorageColor_;
    std::shared_ptr<KivAuxStorage> edgeVerticalStorage_;
    std::shared_ptr<KivAuxStorage> edgeHorizontalStorage_;
    std::weak_ptr<KivMipmapBuffer> mipmapBuffer_;
    QString name_;
    int64_t format_ = KivPixelFormat::RGBA8;
};
