/*
 * Turns the raw channel bytes of a PSD layer into an RGBA RAM buffer and spreads that buffer over
 * the tiles of a tiled buffer. Both the dictionary reader and the layer loader go through one
 * checked conversion, which compares size, channel count and byte length before any pixel is read.
 * The layer loader takes a temporary buffer or a file, then hands the pixels to the mask loader or
 * to the general tile loader. The colour-mode lookup is a process-wide function that must be
 * installed before a non-mask dictionary is read; the layer loader is given its format and does
 * not need it.
 */
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/CGGeometryDictionary.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

const QString KivPSDPixelsErrorDomain = QStringLiteral("KivPSDPixelsErrorDomain");

namespace {

// The function-local static is built on first use, so the source can be installed even during
// static initialisation. The returned reference lets the setter replace the same object that
// readers see.
KivTiledBuffer::PSDFormatSource& psdFormatSource() {
    static KivTiledBuffer::PSDFormatSource source;
    return source;
}

bool fail(Error* error, KivPSDPixelsError code, const QString& description) {
    return Error::fill(error, Error::errorWithDomain(KivPSDPixelsErrorDomain, code, description));
}

// The RGBA RAM buffer of channel bytes in the source format, rows of
// trunc(width × channels) bytes, after checking the size, the channel count and
// the length of the bytes against each other and the image limits.
std::shared_ptr<KivStorage2> storageFromChannelBytes(const QByteArray& data, int64_t srcFormat, int64_t channels,
                                                     CGSize size, Error* error) {
    // The checks run from size to channels to length, because the length test divides by a row
    // count that the size test has proved to be at least 1.
    const KivStorageManager& manager = KivStorageManager::sharedInstance();
    const double w = size.width;
    const double h = size.height;
    const double maxSide = double(manager.maxImageSize());
    // Finiteness comes first, since NaN would pass the later comparisons. Sides are truncated, so
    // 0.5 counts as empty, and the area is multiplied in double, where it cannot overflow an
    // integer.
    if (!std::isfinite(w) || !std::isfinite(h) || std::trunc(w) < 1 || std::trunc(h) < 1 || w > maxSide ||
        h > maxSide || std::trunc(w) * std::trunc(h) > double(manager.maxImagePixels())) {
        fail(error, KivPSDPixelsErrorBadSize,
             QStringLiteral("The layer's size %1 × %2 is empty or beyond the image limits.").arg(w).arg(h));
        return nullptr;
    }
    if (channels < KivPixelTools::bytesPerPixel(srcFormat)) {
        fail(error, KivPSDPixelsErrorBadChannels,
             QStringLiteral("A layer of %1 channels cannot hold pixels of format %2.").arg(channels).arg(srcFormat));
        return nullptr;
    }
    // The product is truncated, not the width: 10.5 pixels of 4 channels give rows of 42 bytes,
    // not 40.
    const int64_t bytesPerRow = int64_t(std::trunc(w * double(channels)));
    const int64_t rows = int64_t(std::trunc(h));
    // The row length must fit the int32_t it is cast to below. Dividing the data size avoids a
    // product that could overflow: 3999 bytes over 10 rows give 399, too few for rows of 400.
    if (bytesPerRow > INT32_MAX || int64_t(data.size()) / rows < bytesPerRow) {
        fail(error, KivPSDPixelsErrorShortData,
             QStringLiteral("The layer's channel data holds %1 bytes, fewer than its %2 rows of %3 bytes.")
                 .arg(data.size())
                 .arg(rows)
                 .arg(bytesPerRow));
        return nullptr;
    }
    return KivStorage2::initWithRawBytes(reinterpret_cast<const uint8_t*>(data.constData()), srcFormat, size,
                                         int32_t(bytesPerRow), false, true, false, 0x7fffffff, error);
}

}  // namespace

void KivTiledBuffer::setPSDFormatSource(PSDFormatSource source) { psdFormatSource() = std::move(source); }

// Runs before the channel check, so a layer's channel count is measured against the corrected
// format, not the document's.
int64_t KivTiledBuffer::fixedFormatWithSrcFormat(int64_t format, int64_t andChannels) {
    using namespace KivPixelFormat;
    if (format == OneComponent8 && andChannels == 2) return GrayAlpha8;
    if (format == RGB8 && andChannels == 4) return RGBA8;
    if (format == CMYK8 && andChannels == 5) return CMYKA8;
    return format;
}

std::shared_ptr<KivStorage2> KivTiledBuffer::storageFromDictPSD(const QVariantMap& dictionary, const QByteArray& data,
                                                                Error* error) {
    const int64_t channels = dictionary.value(QStringLiteral("numberOfChannels")).toLongLong();
    // A missing key reads as 0, so a dictionary with neither a size nor bounds fails the size
    // check.
    CGSize size = CGSizeMake(dictionary.value(QStringLiteral("width")).toLongLong(),
                             dictionary.value(QStringLiteral("height")).toLongLong());
    // Bounds win over width and height, and only their size is used; their origin plays no part
    // here.
    if (dictionary.contains(QStringLiteral("bounds"))) {
        CGRect bounds;
        if (!CGRectMakeWithDictionaryRepresentation(dictionary.value(QStringLiteral("bounds")).toMap(), &bounds)) {
            fail(error, KivPSDPixelsErrorBadSize, QStringLiteral("The layer's bounds are unreadable."));
            return nullptr;
        }
        size = bounds.size;
    }
    int64_t srcFormat = KivPixelFormat::OneComponent8;
    // A mask keeps the one-component format and skips the lookup, so it can be read with no source
    // installed.
    if (!dictionary.value(QStringLiteral("isMask")).toBool()) {
        const PSDFormatSource& source = psdFormatSource();
        if (!source) {
            fail(error, KivPSDPixelsErrorNoFormat, QStringLiteral("No document model reads the PSD colour mode."));
            return nullptr;
        }
        // The lookup gets the document's channel count, while the correction uses the layer's own:
        // RGB8 from the source with a 4-channel layer becomes RGBA8.
        const int64_t documentFormat = source(dictionary.value(QStringLiteral("psdColorMode")).toULongLong(),
                                              dictionary.value(QStringLiteral("psdNumberOfChannels")).toLongLong());
        srcFormat = fixedFormatWithSrcFormat(documentFormat, channels);
    }
    auto storage = storageFromChannelBytes(data, srcFormat, channels, size, error);
    if (storage)
        storage->setName(QStringLiteral("PSD %1x%2").arg(int64_t(size.width)).arg(int64_t(size.height)));
    return storage;
}

// A directory or a file that cannot be opened also gives none. An existing empty file gives an
// empty array instead, which the length check later rejects.
std::optional<QByteArray> KivTiledBuffer::readPSDDataFromPath(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool KivTiledBuffer::loadPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat, CGRect atRect, Error* error) {
    std::shared_ptr<KivStorage2> storage;
    // A temporary name takes precedence over the file path, and srcFormat is then unused.
    if (dictionary.contains(QStringLiteral("tempName"))) {
        const auto entry =
            KivStorageManager::sharedInstance().tempStorageWithName(dictionary.value(QStringLiteral("tempName")).toString());
        // Returns before any tile is touched, so the present pixels stay, unlike an unknown name,
        // which clears the grid.
        if (entry && entry->nullObject) return true;  // a layer without pixels
        if (entry) storage = entry->storage;
    } else {
        std::optional<QByteArray> data =
            readPSDDataFromPath(dictionary.value(QStringLiteral("layerDataPath")).toString());
        if (!data) return true;
        const int64_t channels = dictionary.value(QStringLiteral("numberOfChannels")).toLongLong();
        storage = storageFromChannelBytes(*data, fixedFormatWithSrcFormat(srcFormat, channels), channels, atRect.size,
                                          error);
        // The conversion has already filled the error, and no tile has changed yet.
        if (!storage) return false;
    }
    // A name the manager does not know loads as an empty image.
    if (storage && dictionary.value(QStringLiteral("masking")).toBool())
        loadPSDMaskStorage(*storage, atRect.origin);
    else
        loadStorage(storage.get(), atRect.origin);
    if (storage) storage->cleanup();  // a temporary buffer serves one load
    return true;
}

void KivTiledBuffer::loadPSDMaskStorage(KivStorage2& storage, CGPoint atOrigin) {
    const auto mip = mipmapBuffer_.lock();
    if (!mip) return;
    // Covers the whole document rather than the mask's rectangle, because tiles the mask does not
    // reach must turn white too.
    const CGRect grid = mip->gridRectForRect(mip->rectInDocumentSpace(), 1);
    if (CGRectIsNull(grid)) return;
    // A lock already held by the caller is left in place at the end; only one taken here is
    // released.
    const bool lockedHere = !storage.isLocked();
    if (lockedHere) storage.lockInRAMToRead();
    const uint8_t* source = storage.data8();
    const int64_t p = storage.bytesPerPixel();
    const int64_t r = storage.bytesPerRow();
    // A source without pixels, or with under 4 bytes per pixel, gets zero extent. The coverage
    // test then fails everywhere, the source is never read and the tiles become white.
    const int64_t W = source && p >= 4 ? storage.width() : 0;
    const int64_t H = source && p >= 4 ? storage.height() : 0;
    const double gx = std::isfinite(atOrigin.x) ? std::trunc(atOrigin.x) : 0.0;
    const double gy = std::isfinite(atOrigin.y) ? std::trunc(atOrigin.y) : 0.0;
    for (double i = grid.origin.y; i < grid.origin.y + grid.size.height; ++i)
        for (double j = grid.origin.x; j < grid.origin.x + grid.size.width; ++j) {
            const auto tile = storageAtLocation(CGPointMake(j, i));
            if (!tile) continue;
            const CGPoint tileOrigin = mip->untrimmedTileRectAtLocation(CGPointMake(j, i), 1).origin;
            tile->lockInRAMToWrite();
            if (tile->data8() && tile->bytesPerPixel() == 4) {
                // Maps the tile's first column to a mask column: a tile at 512 with the mask at
                // 500 starts at mask column 12. A tile at 0 starts at -500, so its first 500
                // columns are white.
                const int64_t sx0 = int64_t(std::trunc(tileOrigin.x) - gx);
                const int64_t sy0 = int64_t(std::trunc(tileOrigin.y) - gy);
                for (int64_t k = 0; k < tile->height(); ++k) {
                    uint8_t* out = tile->data8() + k * tile->bytesPerRow();
                    const int64_t sy = sy0 + k;
                    for (int64_t c = 0; c < tile->width(); ++c, out += 4) {
                        const int64_t sx = sx0 + c;
                        // White is the default for both uncovered and transparent pixels. (40, 40,
                        // 40, 200) becomes (40, 40, 40, 255), the partial alpha being dropped
                        // rather than blended.
                        uint8_t e = 255;
                        if (sx >= 0 && sx < W && sy >= 0 && sy < H) {
                            const uint8_t* pixel = source + sy * r + sx * p;
                            if (pixel[3] != 0) e = pixel[0];
                        }
                        out[0] = out[1] = out[2] = e;
                        out[3] = 255;
                    }
                }
            }
            // Done before the unlock, while the pixels just written are still held in RAM.
            tile->updatePlainColor();
            tile->unlock();
            // The loop above fills the whole tile, including any part beyond the document edge,
            // which is cleared here when a clearer is installed.
            clearUselessAreasOfTile(*tile);
        }
    if (lockedHere) storage.unlock();
}
