#pragma once

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelRGBA8.h"
#include "engine/storage/KivStorageOwner.h"
#include "engine/storage/OVLayerBuilderProtocol.h"
#include "platform/CGAffineTransform.h"
#include "platform/CGRect.h"
#include "platform/Color.h"
#include "platform/Error.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <vector>

// One rectangle of pixels of one pixel format: a layer tile, a stamp, a mask or a
// scratch buffer. It is always in exactly one form:
// - plain: no pixel memory, only `plainColor`, which every pixel has (a new buffer);
// - RAM: the pixels in `data8` (the buffer counts as locked);
// - texture: a GL texture with its framebuffer, for GPU work and display;
// - swapped: the pixels in a swap file, the memory released.
//
// Every buffer is registered with the storage manager from its creation until
// `cleanup`: dropping the last reference frees nothing, and every owner that is
// done with a buffer calls `cleanup`. `cleanup` may be called any number of times
// and every method is harmless on a cleaned-up buffer. GL work and `cleanup` run on
// the main thread (a `cleanup` from another thread runs there synchronously).
class KivStorageManager;

class KivOperation2;

class KivStorage2 : public std::enable_shared_from_this<KivStorage2>, public OVLayerBuilderProtocol {
public:
    // A GL name that is not there.
    static constexpr uint32_t kNoGLName = 0xFFFFFFFFu;

    // The designated initialiser: a plain buffer of the colour (clear for none).
    static std::shared_ptr<KivStorage2> initWithSize(CGSize size, std::optional<Color> color, int64_t format);
    // A copy of the other buffer's geometry, colour, format and pixels, in the texture form.
    static std::shared_ptr<KivStorage2> initWithStorage(KivStorage2& source);
    // The same, ending in the RAM form.
    static std::shared_ptr<KivStorage2> initWithRAMStorage(KivStorage2& source);
    // A RAM copy of each source (null for a null one), their pixels copied
    // across the worker pool.
    static std::vector<std::shared_ptr<KivStorage2>> initWithRAMStorages(
        const std::vector<std::shared_ptr<KivStorage2>>& sources);
    // A buffer converted and, when a side reaches `maxSize`, scaled down so that its
    // longer side is `maxSize`. Null with an error for null bytes, an empty or
    // negative size, a row length shorter than the pixels, or a maximum side below 1.
    static std::shared_ptr<KivStorage2> initWithRawBytes(const uint8_t* bytes, int64_t srcFormat, CGSize size,
                                                         int32_t bytesPerRow, bool moveToVRam, bool force32RGBA,
                                                         bool forceOneComponent8, int32_t maxSize,
                                                         Error* error = nullptr);
    // A format-1 buffer for an 8-bit grey image, format 5 otherwise, straight colour,
    // in the texture form. Null with an error for a null image.
    static std::shared_ptr<KivStorage2> initWithOSImage(const QImage& image, Error* error = nullptr);
    // A buffer from its dictionary form (dictionaryValue), in the texture form.
    // The dictionary comes from files users import: width, height, format,
    // "bytesPerRow" and the length of the decoded rows are checked against each
    // other and the storage manager's limits before anything is allocated. Null,
    // with an error (KivStorage2Dictionary.h) and nothing registered, when any of
    // them is missing or inconsistent. A dictionary without "data" gives a
    // transparent buffer of the stated size.
    static std::shared_ptr<KivStorage2> initWithDictionary(const QVariantMap& dictionary, Error* error = nullptr);

    ~KivStorage2() override;
    KivStorage2(const KivStorage2&) = delete;
    KivStorage2& operator=(const KivStorage2&) = delete;

    // Row length: `value` rounded up to a multiple of 4 bytes.
    static int32_t fixBytesPerRow(int64_t value);
    // (column × 512, row × 512, 512, 512).
    static CGRect pixelsRectForLocation(CGPoint location);

    // The dictionary form: "width", "height", "bytesPerRow", "format", "name",
    // "compress" (YES) and "data", the Base64 text of an LZ4 frame of the rows
    // (half-packed pixels are written plain).
    QVariantMap dictionaryValue();

    // --- Formats ----------------------------------------------------------------
    // The pixels converted to another format on the CPU, each by
    // KivPixelTools::convertFrom with the colour's red, green and blue and
    // `alphaOnly`; the buffer ends in the texture form with its plain colour
    // recomputed. A plain swapped buffer only changes its format fields; the same
    // format changes nothing. Half-packed pixels are unpacked first. The pixel
    // operations' convertToFormat (engine/graph/KivStorage2Conversion.h) takes a
    // GPU road for two pairs and this one for the rest.
    void convertPixelsToFormat(int64_t format, const Color& color, bool alphaOnly);

    // --- Platform images ---------------------------------------------------------
    // An image of the pixels: format 5 as RGBA with straight alpha
    // (QImage::Format_RGBA8888), format 1 as grey without alpha (Format_Grayscale8),
    // the 16-bit formats 6, 7 and 2, 3 as their 8-bit forms made from a copy (the
    // buffer keeps its precision; half-packed pixels are unpacked first). With
    // `copyData` NO an 8-bit image shares the RAM pixels, which must then stay
    // locked for as long as the image (or any copy of it) is used. A null image
    // for every other format.
    QImage getCGImageWithCopyData(bool copyData);
    // A copy of the pixels as an image of that scale (device pixel ratio).
    QImage getOSImageWithScale(double scale);
    QImage getOSImage() { return getOSImageWithScale(1.0); }
    QImage getOSImageWithScreenScale();
    // Keeps in cgImage() an image sharing the RAM pixels (a copy for the 16-bit
    // formats), until detachCGImage, which the content clean-up and swapping call.
    void attachCGImage();
    void detachCGImage() { cgImage_ = QImage(); }
    const QImage& cgImage() const { return cgImage_; }

    // --- PSD channels (the PSD writer's layer generator) ----------------------------
    // The RAM pixels (brought back from the swap file first) channel by channel:
    // channel c of a pixel is its byte c. A channel beyond the pixel's bytes gives
    // an empty plane and no row bytes.
    QByteArray separatedChannelsData() override;
    QByteArray dataForChannel(uint64_t channel) override;
    uint32_t calculateRowLengths(uint16_t* rowLengths, int32_t channel) override;
    // The PackBits byte count of one row of one channel, cut into packets as the
    // PSD writer's encoder cuts it; 0 for a row or channel outside the buffer.
    uint16_t calculateRowLengthForRow(int32_t row, int32_t channel) const;

    // --- Residency -------------------------------------------------------------
    void allocRAM();
    // As allocRAM, but the bytes are left as they come: for a caller that writes
    // every one of them next.
    void allocRAMForOverwrite();
    void allocVRAM();
    void moveToVRAM();
    void moveToRAM();
    // Makes the buffer hold its pixels in a RAM block from now on, as CPU loops
    // write them where the renderer runs on the CPU: a plain buffer's block is
    // filled with its colour (and any texture it had given up), any other is read
    // back once. False, with nothing changed, for a cleaned-up buffer, a packed
    // one or a plain one of a format other than RGBA bytes or half floats.
    [[nodiscard]] bool keepInRAM();
    // As keepInRAM, for a caller that writes every pixel next: whatever the
    // buffer held (colour, texture, swap file) is given up unread and the
    // block is not cleared (rows with padding still are). False, with nothing
    // changed, for a cleaned-up or packed buffer, or one whose pixels are
    // locked in RAM out of its texture.
    [[nodiscard]] bool keepInRAMForOverwrite();
    // Writes the plain colour into every pixel of the RAM block, which then agrees
    // with it; false for a buffer with no block, no colour, or a format other
    // than RGBA bytes or half floats.
    bool layPlainColorInRAM();
    void loadToVRAMForWriting();
    void loadToVRAMForReadingAndWriting();
    // Brings a swapped buffer back; false (with the error, also kept in swapError())
    // when its swap file is missing or short: the pixels are then lost and the
    // buffer holds transparent pixels, never uninitialised memory.
    bool unswapIfNecessary(Error* error = nullptr);
    bool unswap(Error* error = nullptr);
    // Releases the pixels: an all-transparent buffer becomes plain clear without a
    // file, others are written to the swap file. False, with the pixels kept
    // resident, when the file cannot be written.
    [[nodiscard]] bool swap(Error* error = nullptr);
    void touch();
    void moveTextureAndFramebufferFromStorage(KivStorage2& other);

    void lockInRAMToRead();
    void lockInRAMToWrite();
    void lockInRAMToReadAndWrite();
    // As lockInRAMToWrite, for a caller that writes every pixel before it
    // unlocks: a block made for the lock is not cleared first (rows with
    // padding still are).
    void lockInRAMToOverwrite();
    void unlock();
    // Unlocks after a write that changed the rectangle alone (whole pixels):
    // whether the buffer is still clear everywhere is asked of that rectangle
    // only, instead of every pixel.
    void unlockAfterWriting(CGRect written);
    bool isLocked() const { return lockedCount_ > 0; }
    virtual bool isAuxLocked() const { return false; }

    void preventFromSwapping() { preventSwapping_ = true; }
    void unpreventFromSwapping() { preventSwapping_ = false; }
    bool preventSwapping() const { return preventSwapping_; }
    bool swappable() const;
    QString swapPath() const;
    // The last failure to bring the pixels back from the swap file, if any.
    const Error& swapError() const { return swapError_; }

    // Whole-buffer transfer with the currently bound framebuffer / texture.
    void readPixelsTo(uint8_t* destination) const;
    void storePixelsFrom(const uint8_t* source) const;
    bool isReadPixelsWithPixelBufferProfitable() const;
    // Copies `count` rows from `first` (rows of bytesPerRow() bytes) into the
    // destination and leaves the buffer in its form: from RAM, or read back from
    // the texture. False, with nothing written, for a swapped, plain or cleaned-up
    // buffer or rows out of range.
    [[nodiscard]] bool copyRowsTo(int32_t first, int32_t count, uint8_t* destination);
    // Replaces `count` rows from `first` with the source's rows (bytesPerRow()
    // bytes each): in RAM, or uploaded into the texture (which a plain or swapped
    // buffer gets). The buffer is no longer plain, so the caller replaces every
    // row. False for rows out of range.
    [[nodiscard]] bool replaceRowsWith(int32_t first, int32_t count, const uint8_t* source);
    // Replaces the pixels of the rectangle (whole pixels inside the buffer) with
    // the source's, whose rows lie sourceBytesPerRow apart: in RAM, or uploaded
    // into the texture, the rest of the buffer kept. False, with nothing written,
    // for a swapped, plain, packed or cleaned-up buffer, a rectangle outside it or
    // a format of fewer than four bytes a pixel.
    [[nodiscard]] bool replaceRectWith(CGRect rect, const uint8_t* source, std::size_t sourceBytesPerRow);

    void createTextureAndFramebuffer();
    void createFramebuffer();
    void createTexture();
    void finalizeTextureCreating();

    // --- Release ---------------------------------------------------------------
    // Releases pixels, GL objects and swap file and leaves the storage manager. Off
    // the main thread it is posted to the main queue instead, for a later turn.
    void cleanup();
    void cleanupContent();
    void cleanupRAMContent();
    void cleanupVRAMContent();
    bool isCleanedUp() const { return cleanedUp_; }

    // --- Geometry ---------------------------------------------------------------
    CGPoint location() const { return location_; }
    void setLocation(CGPoint location) { location_ = location; }
    CGRect rectInDocumentSpace() const;
    void setRectInDocumentSpace(CGRect rect);
    CGRect untrimmedRectInDocumentSpace() const;
    void setUntrimmedRectInDocumentSpace(CGRect rect);
    CGRect rectInPixels() const { return rectInPixels_; }
    void setRectInPixels(CGRect rect) { rectInPixels_ = rect; }
    CGRect untrimmedRectInPixels() const { return untrimmedRectInPixels_; }
    void setUntrimmedRectInPixels(CGRect rect) { untrimmedRectInPixels_ = rect; }
    CGRect textureCoords() const;
    void setTextureCoords(CGRect rect) { textureCoords_ = rect; }
    bool isFullyVisible() const;
    bool isVisible() const;

    // --- Content analysis (rectangles in the buffer's pixels, top row first) ----
    CGRect contentBounds();
    CGRect contentBoundsWithMinAlpha(float minAlpha);
    // Each buffer's contentBounds() (null for a null one), as it would answer
    // it, side effects included; the buffers whose pixels must be scanned are
    // scanned together, across the worker pool. Main thread.
    static std::vector<CGRect> contentBoundsOf(const std::vector<std::shared_ptr<KivStorage2>>& storages);
    CGRect trimContentBoundsWithMode(int64_t mode);
    CGRect smartContentBounds();
    bool isOpaque();
    QString md5String();
    QString md5ExtString();

    // Makes the buffer plain clear when every alpha is zero, otherwise clears the plain colour.
    void updatePlainColor();
    // Divides colour by alpha in place (format 5).
    void removePremultiplication();
    // The colour under the point; the plain colour anywhere for a plain buffer; none outside.
    std::optional<Color> colorAtLocation(CGPoint point);

    // --- State -----------------------------------------------------------------
    uint64_t sizeInBytes() const;
    bool isEmpty() const;
    bool isMono() const { return componentsPerPixel_ == 1; }
    virtual bool isAux() const { return false; }
    QString description() const;

    int64_t identifier() const { return identifier_; }
    int64_t format() const { return format_; }
    // Plain setters: the caller keeps format, sizes and pixels consistent.
    void setFormat(int64_t format) { format_ = format; }
    void setBytesPerPixel(int32_t value) { bytesPerPixel_ = value; }
    void setComponentsPerPixel(int32_t value) { componentsPerPixel_ = value; }
    void setBytesPerRow(int32_t value) { bytesPerRow_ = value; }
    CGSize size() const { return size_; }
    int32_t width() const { return static_cast<int32_t>(size_.width); }
    int32_t height() const { return static_cast<int32_t>(size_.height); }
    int32_t bytesPerPixel() const { return bytesPerPixel_; }
    int32_t componentsPerPixel() const { return componentsPerPixel_; }
    int32_t bytesPerRow() const { return bytesPerRow_; }
    uint8_t* data8() const { return data8_.get(); }
    uint32_t texture() const { return texture_; }
    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t glBuffer() const { return glBuffer_; }
    int32_t lockedCount() const { return lockedCount_; }
    bool lockedToRead() const { return lockedToRead_; }
    bool lockedToWrite() const { return lockedToWrite_; }
    bool swapfileExists() const { return swapfileExists_; }
    int64_t touchCounter() const { return touchCounter_; }
    void setTouchCounter(int64_t value);

    const std::optional<Color>& plainColor() const { return plainColor_; }
    void setPlainColor(std::optional<Color> color) { plainColor_ = std::move(color); }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    bool isSwapped() const { return swapped_; }
    bool swapEvenWhenRam() const { return swapEvenWhenRam_; }
    void setSwapEvenWhenRam(bool value) { swapEvenWhenRam_ = value; }
    bool forUndo() const { return forUndo_; }
    void setForUndo(bool value) { forUndo_ = value; }
    bool halfPacked() const { return halfPacked_; }
    void setHalfPacked(bool value) { halfPacked_ = value; }
    bool dirty() const { return dirty_; }
    // Dirty as a whole (true) or clean (false).
    void setDirty(bool value);
    // What changed of a dirty tile, in document space: infinite when all of it may
    // have, null while it is clean. Lets the graph redraw only that region.
    CGRect dirtyRectInDocumentSpace() const { return dirtyRect_; }
    // Marks the rectangle dirty; on a tile already dirty it joins what was.
    void dirtenRectInDocumentSpace(CGRect rect);
    bool mipmapDirty() const { return mipmapDirty_; }
    // Whether the level above must halve the tile again (true: all of it).
    void setMipmapDirty(bool value);
    // What changed of the tile, in document space, since the level above last
    // halved it: infinite when all of it may have, null when nothing did.
    CGRect mipmapDirtyRectInDocumentSpace() const { return mipmapDirtyRect_; }
    // Marks the rectangle for the level above to halve again, joining what was.
    void mipmapDirtenRectInDocumentSpace(CGRect rect);
    bool visible() const { return visible_; }
    void setVisible(bool value) { visible_ = value; }
    bool forceGPUOperationTextureTrim() const { return forceGPUOperationTextureTrim_; }
    void setForceGPUOperationTextureTrim(bool value) { forceGPUOperationTextureTrim_ = value; }
    // Whether a program drawing the whole buffer draws only its content (a
    // document tile of full size, or a buffer told to): past the content such a
    // buffer keeps what it held, which the copies into it leave clear.
    bool trimsDrawsToContent() const { return forceGPUOperationTextureTrim() || (!isAux() && level() == 1); }
    // The pixels a program drawing the whole buffer writes: where draws are
    // trimmed, those whose centres lie inside the texture coordinates; else all.
    CGRect drawnPixels() const;
    float mipmapScale() const { return mipmapScale_; }
    void setMipmapScale(float value) { mipmapScale_ = value; }
    int32_t level() const { return level_; }
    void setLevel(int32_t level) { level_ = level; }
    std::weak_ptr<KivStorageOwner> tiledBuffer() const { return tiledBuffer_; }
    // The tile's owner; its geometry getters ask the owner to bring the geometry
    // up to date first, until the owner answers that it is.
    void setTiledBuffer(std::weak_ptr<KivStorageOwner> owner);
    // The owner's geometry changed: the next geometry getter asks the owner again.
    void markTileDataStale() { tileDataStale_.store(true, std::memory_order_relaxed); }
    bool tileDataStale() const { return tileDataStale_.load(std::memory_order_relaxed); }
    CGAffineTransform pointsCanvasTransform() const { return pointsCanvasTransform_; }
    void setPointsCanvasTransform(CGAffineTransform transform) { pointsCanvasTransform_ = transform; }
    const std::vector<CGPoint>& pointsTransformed() const { return pointsTransformed_; }
    void setPointsTransformed(std::vector<CGPoint> points) { pointsTransformed_ = std::move(points); }

    // --- Content of the RAM pixels ------------------------------------------------
    // Copies column x into columns dupOriginX … dupOriginX + dupWidth − 1 of every
    // row (row y into rows dupOriginY …). Raises KivUnimplementedMethodError without
    // RAM pixels; a source outside the buffer copies nothing and targets outside it
    // are skipped.
    void duplicateColumnWithContentX(int32_t x, int32_t dupOriginX, int32_t dupWidth);
    void duplicateRowWithContentY(int32_t y, int32_t dupOriginY, int32_t dupHeight);
    // Crops to the content bounds (alpha above the threshold); false, and nothing
    // changed, when there is no content.
    bool trim();
    bool trimWithMinAlpha(float minAlpha);
    // The buffer becomes the part of itself under the rectangle (corners truncated
    // toward zero); parts outside the old buffer are transparent. A rectangle of
    // zero width or height changes nothing.
    void cropToRect(CGRect rect);
    // Grows the buffer by `border` transparent pixels on every side.
    void addBorder(int32_t border);
    // A RAM block of pixels from the block pool (KivPixelBlockPool): a block
    // given back goes there for the next of its size; a block that must start
    // cleared and finds none there is cut from the pool's fresh memory, which
    // reads zero without being written (the C allocator's calloc for small ones).
    struct PixelBlockDeleter {
        PixelBlockDeleter() noexcept : bytes(0) {}
        explicit PixelBlockDeleter(uint64_t length) noexcept : bytes(length) {}
        void operator()(uint8_t* block) const noexcept;
        uint64_t bytes;  // the block's length; 0 frees it without the pool
    };
    using PixelBlock = std::unique_ptr<uint8_t[], PixelBlockDeleter>;
    // A cleared block (one byte at least); throws std::bad_alloc when there is no memory.
    static PixelBlock newClearedBlock(uint64_t bytes);
    // A block whose bytes are left as they come (a pooled block holds what its
    // last owner left), for pixels written whole at once.
    static PixelBlock newBlockForOverwrite(uint64_t bytes);
    // Replaces the pixels by the block (made with newPixelBlock), which the buffer now owns.
    void updateSizeWithSize(CGSize size, int32_t bytesPerRow, PixelBlock data8);
    // A cleared block for updateSizeWithSize, booked with the storage manager first.
    static PixelBlock newPixelBlock(uint64_t bytes);
    // The RAM form holding the block (width × height pixels, rows unpadded, made
    // by newBlockForOverwrite or the like) as its pixels, taken from the
    // caller; whatever the buffer held before goes unread. `shows` says whether
    // any pixel has alpha: without, the buffer is plain clear, its pixels not
    // scanned. False, the block left with the caller and the buffer unchanged,
    // where the block is not of the buffer's size or the buffer cannot be kept
    // in RAM (as keepInRAMForOverwrite).
    [[nodiscard]] bool keepInRAMWithPixels(PixelBlock& pixels, bool shows);
    // The colours of all pixels, row by row (locking the pixels in RAM to read them).
    std::vector<Color> colorsArray();
    // The pixel nearest to (x, y) (halves away from zero); transparent outside. The
    // interpolation is not used. The pointer form sets only a for one component.
    void sampleWithInterpolation(int64_t interpolation, double x, double y, KivPixelRGBA8* pixel);
    KivPixelRGBA8 sampleWithInterpolation(int64_t interpolation, double x, double y);
    // Writes one pixel of the RAM pixels; a transparent pixel is stored as zeros. A
    // place outside the buffer writes nothing.
    void storePixel(KivPixelRGBA8 pixel, int32_t x, int32_t y);
    // Recomputes pointsTransformed when the transform changed.
    void updatePointsTransformedIfNecessary(CGAffineTransform transform);

    // The content operations' cached pixel operations (made by the operation graph).
    std::shared_ptr<KivOperation2>& cachedCopyOperation() { return copyOperation_; }
    std::shared_ptr<KivOperation2>& cachedCopyPackOperation() { return copyPackOperation_; }
    std::shared_ptr<KivOperation2>& cachedPremultiplyOperation() { return premultiplyOperation_; }

protected:
    KivStorage2() = default;
    // Sets the fields of a new plain buffer (steps shared by every initialiser).
    void initFields(CGSize size, std::optional<Color> color, int64_t format);
    // Deletes the GL objects that are not kNoGLName; main thread only.
    static void deleteGLObjects(uint32_t framebuffer, uint32_t texture, uint32_t glBuffer);
    // Touches the buffer and registers it with the manager.
    void registerWithManager();

private:
    // The plain colour's pixel in the buffer's format (RGBA bytes or half floats;
    // zeros past the pixel's bytes, and all zeros with no colour).
    std::array<uint8_t, 8> plainPixelBytes() const;
    // Reads rows of the currently bound framebuffer.
    void readRowsTo(int32_t first, int32_t count, uint8_t* destination) const;
    // Uploads rows into the currently bound texture.
    void storeRowsFrom(int32_t first, int32_t count, const uint8_t* source) const;
    friend class KivStorageManager;

    // What the manager that registered the buffer counts of it.
    struct ManagerRecord {
        KivStorageManager* manager = nullptr;
        uint64_t wholeBytes = 0;     // in the manager's whole storage memory
        uint64_t residentBytes = 0;  // in its used memory
        bool indexed = false;        // in its age list, at agePosition, under indexedTouch
        int64_t indexedTouch = 0;
        std::list<KivStorage2*>::iterator agePosition;
    };

    void setSwapped(bool swapped);
    // Forgets the texture, swap file and plain colour without reading them, for pixels written whole.
    void dropContentUnread();
    void lockInRAM(bool overwrite = false);
    // Brings the pixels into a RAM block for a lock; `overwrite`: a block
    // made for a write is not cleared where the rows have no padding.
    void lockTextureInRAM(bool overwrite);
    // Whether every byte of the rows is a pixel's (no padding at their ends).
    bool rowsUnpadded() const;
    void unlockTextureFromRAM();
    // Drops one lock count; the last gives the pixels back to the texture.
    void releaseLock();
    // Tells the manager a swapped buffer comes back, then clears `swapped`.
    void announceUnswap();
    // Fills the whole texture with the plain colour (packed when the buffer is half-packed).
    void fillTextureWithPlainColor();
    void clearTextureToColor(const Color& color);
    void bindOwnFramebuffer() const;
    void bindOwnTexture() const;
    bool writeSwapFile(Error* error);
    bool readSwapFile(Error* error);
    void copyRowsFrom(const KivStorage2& source);
    bool hasAnyAlpha() const;
    // Whether a pixel of the rectangle (clipped to the buffer) has any alpha.
    bool hasAnyAlphaIn(CGRect rect) const;
    template <typename Test>
    CGRect boundsOfPixels(const Test& isContent) const;
    // The content bounds known without reading every pixel (none for a cleaned
    // up or empty buffer, all of it where the first and last pixels show); null
    // where the pixels must be scanned.
    std::optional<CGRect> contentBoundsWithoutScan();
    // The bounds of the pixels above the alpha in RAM (the buffer read-locked):
    // reads the pixels alone, so several buffers' may be found at once.
    CGRect scannedContentBounds(float minAlpha) const;
    // After a scan found nothing: a buffer of bytes showing no pixel at all becomes plain clear.
    void noteScannedContentBounds(CGRect bounds, float minAlpha);
    void refreshWithManager();
    // Asks the owner for up-to-date geometry when it may be stale.
    void updateTileDataIfStale() const;

    int64_t identifier_ = 0;
    int64_t format_ = KivPixelFormat::RGBA8;
    CGSize size_;
    int32_t bytesPerPixel_ = 4;
    int32_t componentsPerPixel_ = 4;
    int32_t bytesPerRow_ = 0;
    PixelBlock data8_;
    uint32_t texture_ = kNoGLName;
    uint32_t framebuffer_ = kNoGLName;
    uint32_t glBuffer_ = kNoGLName;
    int32_t lockedCount_ = 0;
    bool lockedToRead_ = false;
    bool lockedToWrite_ = false;
    bool preventSwapping_ = false;
    bool swapfileExists_ = false;
    bool swapped_ = true;
    bool swapEvenWhenRam_ = false;
    bool forUndo_ = false;
    bool halfPacked_ = false;
    bool dirty_ = true;
    CGRect dirtyRect_ = CGRectInfinite;
    bool mipmapDirty_ = true;
    CGRect mipmapDirtyRect_ = CGRectInfinite;
    bool visible_ = false;
    bool forceGPUOperationTextureTrim_ = false;
    bool cleanedUp_ = false;
    float mipmapScale_ = 1.0f;
    int32_t level_ = 1;
    int64_t touchCounter_ = 0;
    std::optional<Color> plainColor_;
    QImage cgImage_;
    QString name_;
    Error swapError_;
    CGPoint location_;
    CGRect rectInDocumentSpace_ = CGRectNull;
    CGRect untrimmedRectInDocumentSpace_ = CGRectZero;
    CGRect rectInPixels_ = CGRectNull;
    CGRect untrimmedRectInPixels_ = CGRectNull;
    CGRect textureCoords_ = CGRectMake(0, 0, 1, 1);
    CGAffineTransform pointsCanvasTransform_ = CGAffineTransformMake(0, 0, 0, 0, 0, 0);
    std::vector<CGPoint> pointsTransformed_;
    std::weak_ptr<KivStorageOwner> tiledBuffer_;
    // Whether the geometry getters must ask the owner first; cleared once the
    // owner answers it is up to date, so the usual question locks no owner.
    mutable std::atomic<bool> tileDataStale_{false};
    ManagerRecord record_;
    std::shared_ptr<KivOperation2> copyOperation_;
    std::shared_ptr<KivOperation2> copyPackOperation_;
    std::shared_ptr<KivOperation2> premultiplyOperation_;
};
