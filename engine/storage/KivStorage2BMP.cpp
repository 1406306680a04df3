/*
 * Turns pixel rows into an uncompressed bitmap and back, for plain memory as well as for
 * KivStorage2 buffers, and wraps such a bitmap in LZ4 for layer files. Writing checks format and
 * size, makes a zeroed block with header and colour table, then copies the rows into it. Reading
 * first checks the header fields against each other and the data length, and fills a KivBMPInfo
 * that the copying steps rely on. Both directions share the stride and row offset helpers, so they
 * agree on padding and on the bottom-up order. No state is kept between calls.
 */
#include "engine/storage/KivStorage2BMP.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "foundation/NSDataLZ4.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

const QString KivBMPErrorDomain = QStringLiteral("KivBMPErrorDomain");
const QString KivLayerFileExtension = QStringLiteral("bmp.lz4");

namespace {

constexpr qint64 kFileHeaderLength = 14;
constexpr qint64 kMinimumLength = 54;  // file header and a 40-byte information header
constexpr qint64 kOneComponentInfoHeaderLength = 40;
constexpr qint64 kRGBAInfoHeaderLength = 56;

// bmpInfoFromHead returns this value as its own verdict, so it has to be false for a refusal to
// count as one.
bool fail(Error* error, KivBMPErrorCode code, const QString& description) {
    return Error::fill(error, Error::errorWithDomain(KivBMPErrorDomain, code, description));
}

// Header fields sit at offsets such as 2, 6 and 10, which are not aligned for 32-bit access; the
// Qt functions taking a raw address work at any alignment.
void put16(uint8_t* at, quint16 value) { qToLittleEndian(value, at); }
void put32(uint8_t* at, quint32 value) { qToLittleEndian(value, at); }
// Neither getter checks bounds, so startsLikeBitmap has to accept the data first.
quint16 get16(const QByteArray& data, qint64 at) { return qFromLittleEndian<quint16>(data.constData() + at); }
quint32 get32(const QByteArray& data, qint64 at) { return qFromLittleEndian<quint32>(data.constData() + at); }

// The length is tested before the signature bytes are touched. The 54 bytes it demands also cover
// the fixed-offset reads made later, the furthest of which ends at byte 30.
bool startsLikeBitmap(const QByteArray& data) {
    return data.size() >= kMinimumLength && data[0] == 'B' && data[1] == 'M';
}

// Rounds the row's bits up to whole 32-bit words. Five one-byte pixels are 40 bits: (40 + 31) / 32
// = 2 words, so 8 bytes. With 0 bytes per pixel the result is 0.
qint64 strideFor(int bytesPerPixel, quint64 width) {
    return qint64((width * quint64(bytesPerPixel) * 8 + 31) / 32 * 4);
}

}  // namespace

// The sides are tested before the product, which therefore stays below 2^32. 16384 × 16384 is
// exactly 2^28 and passes; 65535 × 4097 has permitted sides but too many pixels.
bool bmpSizeIsAllowed(quint64 width, quint64 height) {
    return width >= 1 && height >= 1 && width <= kivBMPMaxSide && height <= kivBMPMaxSide &&
           width * height <= kivBMPMaxPixels;
}

bool bmpHasLayoutForFormat(qint64 format) { return format == KivPixelFormat::OneComponent8 || format == KivPixelFormat::RGBA8; }

int bmpBytesPerPixelForFormat(qint64 format) {
    if (format == KivPixelFormat::OneComponent8) return 1;
    if (format == KivPixelFormat::RGBA8) return 4;
    return 0;
}

bool needsColorTableForFormat(qint64 format) { return format == KivPixelFormat::OneComponent8; }

qint64 bmpBytesPerRowForFormat(qint64 format, quint64 width) {
    return strideFor(bmpBytesPerPixelForFormat(format), width);
}

// The colour table starts at byte 54, inside the 70 header bytes, so one-component rows begin at
// 54 + 1024 = 1078 and not at 70 + 1024.
qint64 bmpPixelOffsetForFormat(qint64 format) {
    return needsColorTableForFormat(format) ? kivBMPColorTableOffset + kivBMPColorTableLength : kivBMPHeaderLength;
}

// Applies no limits itself. A 5 × 3 one-component bitmap takes 1078 + 3 × 8 = 1102 bytes.
qint64 bmpFileSizeForFormat(qint64 format, quint64 width, quint64 height) {
    return bmpPixelOffsetForFormat(format) + qint64(height) * bmpBytesPerRowForFormat(format, width);
}

void prepareColorTable(uint8_t* table) {
    for (int i = 0; i < 256; ++i) {
        table[4 * i + 0] = uint8_t(i);
        table[4 * i + 1] = uint8_t(i);
        table[4 * i + 2] = uint8_t(i);
        table[4 * i + 3] = 0;
    }
}

QByteArray bmpHeaderForFormat(qint64 format, CGSize size) {
    if (!bmpHasLayoutForFormat(format)) return {};
    // Negative and non-finite sides count as 0; anything beyond 32 bits is cut to it.
    const auto side = [](double value) -> quint32 {
        // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
        if (!(value >= 1.0)) return 0;
        return value >= 4294967295.0 ? 0xFFFFFFFFu : quint32(value);
    };
    const quint32 width = side(size.width);
    const quint32 height = side(size.height);
    const bool oneComponent = bmpBytesPerPixelForFormat(format) == 1;
    // Summed in 64 bits but stored in 32-bit fields below. The sizes bmpSizeIsAllowed permits fit:
    // the largest RGBA bitmap has 70 + 2^30 bytes.
    const quint64 imageSize = quint64(height) * quint64(bmpBytesPerRowForFormat(format, width));
    const quint64 fileSize = quint64(bmpPixelOffsetForFormat(format)) + imageSize;

    QByteArray header(kivBMPHeaderLength, '\0');
    auto* h = reinterpret_cast<uint8_t*>(header.data());
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, quint32(fileSize));
    put32(h + 6, 0);
    put32(h + 10, quint32(bmpPixelOffsetForFormat(format)));
    put32(h + 14, quint32(oneComponent ? kOneComponentInfoHeaderLength : kRGBAInfoHeaderLength));
    put32(h + 18, width);
    // A positive height declares the rows bottom-up, which is the order bmpRowOffset produces.
    put32(h + 22, height);
    put16(h + 26, 1);
    put16(h + 28, oneComponent ? 8 : 32);
    // Compression 3 announces that the channel masks below describe the pixel; 0 means plain rows.
    put32(h + 30, oneComponent ? 0 : 3);
    put32(h + 34, quint32(imageSize));
    put32(h + 38, kivBMPPixelsPerMetre);
    put32(h + 42, kivBMPPixelsPerMetre);
    put32(h + 46, oneComponent ? 256 : 0);
    put32(h + 50, oneComponent ? 256 : 0);
    // Pixels are read as little-endian words, so the lowest mask byte is the first byte in memory:
    // red.
    put32(h + 54, oneComponent ? 0 : 0x000000FFu);
    put32(h + 58, oneComponent ? 0 : 0x0000FF00u);
    put32(h + 62, oneComponent ? 0 : 0x00FF0000u);
    put32(h + 66, oneComponent ? 0 : 0xFF000000u);
    return header;
}

bool bmpInfoFromData(const QByteArray& data, KivBMPInfo* info, Error* error) {
    return bmpInfoFromHead(data, quint64(data.size()), info, error);
}

bool bmpInfoFromHead(const QByteArray& data, quint64 length, KivBMPInfo* info, Error* error) {
    if (!startsLikeBitmap(data)) return fail(error, KivBMPErrorNotABitmap, QStringLiteral("The data is not a bitmap."));
    const quint16 bitsPerPixel = get16(data, 28);
    if (bitsPerPixel != 8 && bitsPerPixel != 32)
        return fail(error, KivBMPErrorUnsupportedLayout,
                    QStringLiteral("Bitmaps of %1 bits per pixel are not supported.").arg(bitsPerPixel));
    // Taken as unsigned: a negative height (top-down rows) is refused as too large.
    const quint32 width = get32(data, 18);
    const quint32 height = get32(data, 22);
    // Has to come before the row arithmetic: it rules out height 0, where height - 1 would wrap
    // round. A stored height of -2 reads as 4294967294 and ends here.
    if (!bmpSizeIsAllowed(width, height))
        return fail(error, KivBMPErrorBadSize, QStringLiteral("The bitmap's size %1 × %2 is not allowed.").arg(width).arg(height));

    const quint32 infoHeaderLength = get32(data, 14);
    const quint32 pixelOffset = get32(data, 10);
    // The rows may start later than the headers end, which leaves room for a colour table, but not
    // earlier. The sum is widened to 64 bits so that a huge header length cannot wrap to a small
    // one.
    if (infoHeaderLength < kOneComponentInfoHeaderLength || kFileHeaderLength + quint64(infoHeaderLength) > pixelOffset)
        return fail(error, KivBMPErrorBadHeader, QStringLiteral("The bitmap's header sizes do not agree."));

    const qint64 format = bitsPerPixel == 8 ? KivPixelFormat::OneComponent8 : KivPixelFormat::RGBA8;
    const qint64 stride = bmpBytesPerRowForFormat(format, width);
    // Every stored row must be present, the last one at least up to its last pixel.
    const quint64 needed = quint64(pixelOffset) + quint64(height - 1) * quint64(stride) +
                           quint64(width) * quint64(bitsPerPixel / 8);
    // For 5 × 3 pixels of 8 bits at offset 1078 this asks for 1078 + 2 × 8 + 5 = 1099 bytes, so a
    // file without the last row's 3 padding bytes is accepted.
    if (needed > length)
        return fail(error, KivBMPErrorTruncated, QStringLiteral("The bitmap's pixel rows are incomplete."));

    // Filled only once each check has passed; after a refusal the caller's record is unchanged.
    if (info) {
        info->width = width;
        info->height = height;
        info->format = format;
        info->bytesPerPixel = bitsPerPixel / 8;
        info->bytesPerRow = stride;
        info->pixelOffset = pixelOffset;
    }
    return true;
}

CGSize sizeFromBMPData(const QByteArray& data) {
    KivBMPInfo info;
    if (!bmpInfoFromData(data, &info)) return CGSizeZero;
    return CGSizeMake(info.width, info.height);
}

// Looks at the signature and depth only, so an answer of 5 does not mean that bmpInfoFromData will
// accept the data.
qint64 formatFromBMPData(const QByteArray& data) {
    return startsLikeBitmap(data) && get16(data, 28) == 32 ? 5 : 1;
}

// Flips the row order: with height 3, stride 8 and offset 1078, row 0 lies at 1078 + 2 × 8 = 1094
// and row 2 at 1078. The row must be below the height, or the subtraction wraps and the offset
// falls before the pixels.
qint64 bmpRowOffset(const KivBMPInfo& info, quint64 imageRow) {
    return info.pixelOffset + qint64(info.height - 1 - imageRow) * info.bytesPerRow;
}

bool bmpLayoutIsAllowed(qint64 format, quint64 width, quint64 height, Error* error) {
    if (!bmpHasLayoutForFormat(format)) {
        fail(error, KivBMPErrorUnsupportedLayout, QStringLiteral("Pixel format %1 has no bitmap form.").arg(format));
        return false;
    }
    if (!bmpSizeIsAllowed(width, height)) {
        fail(error, KivBMPErrorBadSize,
             QStringLiteral("A bitmap of %1 × %2 pixels is beyond the limits.").arg(width).arg(height));
        return false;
    }
    return true;
}

QByteArray bmpBlankData(qint64 format, quint64 width, quint64 height, Error* error) {
    if (!bmpLayoutIsAllowed(format, width, height, error)) return {};
    // The zero fill also settles the padding bytes, which the row copy never writes, so equal
    // pixels give equal files.
    QByteArray data(bmpFileSizeForFormat(format, width, height), '\0');
    const QByteArray head = bmpHeadForFormat(format, width, height);
    std::memcpy(data.data(), head.constData(), size_t(head.size()));
    return data;
}

QByteArray bmpHeadForFormat(qint64 format, quint64 width, quint64 height) {
    if (!bmpHasLayoutForFormat(format)) return {};
    QByteArray head(bmpPixelOffsetForFormat(format), '\0');
    const QByteArray header = bmpHeaderForFormat(format, CGSizeMake(double(width), double(height)));
    // The header goes in before the colour table, which then replaces bytes 54 to 69. In the
    // opposite order the header's zeros would wipe the first four table entries.
    std::memcpy(head.data(), header.constData(), size_t(std::min(header.size(), head.size())));
    if (needsColorTableForFormat(format))
        prepareColorTable(reinterpret_cast<uint8_t*>(head.data()) + kivBMPColorTableOffset);
    return head;
}

QByteArray bmpDataFromPixels(qint64 format, quint64 width, quint64 height, const uint8_t* pixels, qint64 bytesPerRow,
                             Error* error) {
    QByteArray data = bmpBlankData(format, width, height, error);
    // Leaves before the source is read, so a refused format or size may come with null pixels;
    // BMPData depends on this.
    if (data.isEmpty()) return data;
    KivBMPInfo info;
    bmpInfoFromData(data, &info);
    // Only the visible pixels of a row are copied, since source and bitmap strides may differ.
    const size_t rowBytes = size_t(width) * size_t(info.bytesPerPixel);
    auto* out = reinterpret_cast<uint8_t*>(data.data());
    for (quint64 y = 0; y < height; ++y)
        std::memcpy(out + bmpRowOffset(info, y), pixels + qint64(y) * bytesPerRow, rowBytes);
    return data;
}

bool bmpCopyPixels(const QByteArray& data, uint8_t* pixels, qint64 bytesPerRow, Error* error) {
    KivBMPInfo info;
    if (!bmpInfoFromData(data, &info, error)) return false;
    const size_t rowBytes = size_t(info.width) * size_t(info.bytesPerPixel);
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
    for (quint64 y = 0; y < info.height; ++y)
        std::memcpy(pixels + qint64(y) * bytesPerRow, in + bmpRowOffset(info, y), rowBytes);
    return true;
}

QByteArray BMPData(KivStorage2& storage, Error* error) {
    const auto lock = KivStorage2Lock::unlessLocked(storage, KivStorage2Lock::Access::Read);
    QByteArray data;
    // An empty size also takes this branch, without pixels, so that the writer reports the format
    // or size as the cause. Negative sides are raised to 0 because as unsigned numbers they would
    // become huge.
    if (storage.data8() || storage.width() <= 0 || storage.height() <= 0)
        data = bmpDataFromPixels(storage.format(), quint64(std::max(storage.width(), 0)),
                                 quint64(std::max(storage.height(), 0)), storage.data8(), storage.bytesPerRow(), error);
    else
        fail(error, KivBMPErrorTruncated, QStringLiteral("The pixel buffer's pixels could not be read."));
    return data;
}

QByteArray bmpHeader(const KivStorage2& storage) { return bmpHeaderForFormat(storage.format(), storage.size()); }

qint64 bmpBytesPerRow(const KivStorage2& storage) {
    return bmpBytesPerRowForFormat(storage.format(), quint64(std::max(storage.width(), 0)));
}

bool needsColorTable(const KivStorage2& storage) { return needsColorTableForFormat(storage.format()); }

std::shared_ptr<KivStorage2> initWithBMPData(const QByteArray& data, Error* error) {
    KivBMPInfo info;
    if (!bmpInfoFromData(data, &info, error)) return nullptr;
    auto storage = KivStorage2::initWithSize(CGSizeMake(info.width, info.height), Color::clearColor(), info.format);
    storage->allocRAM();
    if (!storage->data8() || !bmpCopyPixels(data, storage->data8(), storage->bytesPerRow(), error)) {
        storage->cleanup();
        fail(error, KivBMPErrorTruncated, QStringLiteral("The bitmap's pixels could not be stored."));
        return nullptr;
    }
    // The buffer was created with the clear colour, so its plain colour is worked out again from
    // the copied pixels.
    storage->updatePlainColor();
    return storage;
}

QString layerFileNameForIdentifier(const QString& identifier) {
    return identifier + QLatin1Char('.') + KivLayerFileExtension;
}

std::optional<QByteArray> layerFileDataFromBMPData(const QByteArray& bmp) { return compressLZ4(bmp); }

// The size cap bounds the memory a damaged frame can ask for while it is decoded.
std::optional<QByteArray> bmpDataFromLayerFileData(const QByteArray& file, Error* error) {
    return decompressLZ4(file, kivBMPMaxFileSize, error);
}
