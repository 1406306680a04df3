/*
 * Decodes bitmap bytes into an RGBA image in two stages. readLayout turns the headers into a
 * Layout and checks that the masks, colour table and pixel rows lie inside the data. Both public
 * methods start with it, and imageFromData then reads pixels by the offsets and stride it left
 * there, with no bounds checks of its own. A change to the pixel loop therefore has to be matched
 * by the size checks in readLayout.
 */
#include "engine/storage/KivBMPImageReader.h"

#include "engine/storage/KivStorage2BMP.h"

#include <QtEndian>

#include <array>
#include <bit>
#include <optional>

namespace {

constexpr qint64 kFileHeaderLength = 14;

// Values of the header's compression field that readLayout accepts; the two masked ones only with
// 16 or 32 bits per pixel.
enum Compression : quint32 {
    CompressionRGB = 0,
    CompressionBitFields = 3,
    CompressionAlphaBitFields = 6,
};

bool fail(Error* error, KivBMPErrorCode code, const QString& description) {
    return Error::fill(error, Error::errorWithDomain(KivBMPErrorDomain, code, description));
}

// Neither reader checks bounds, so the caller must have compared the offset with the data's length
// first.
quint16 get16(const QByteArray& data, qint64 at) { return qFromLittleEndian<quint16>(data.constData() + at); }
quint32 get32(const QByteArray& data, qint64 at) { return qFromLittleEndian<quint32>(data.constData() + at); }

// One channel's mask: where its bits start and how many there are.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint32 maximum = 0;  // the largest value the bits hold

    // Splits a mask into shift and maximum: 0x03E0 gives shift 5 and maximum 31. A mask of 0 is
    // valid and means the channel is absent, while a mask with gaps gives no channel.
    static std::optional<Channel> fromMask(quint32 mask) {
        Channel channel;
        channel.mask = mask;
        if (mask == 0) return channel;
        channel.shift = std::countr_zero(mask);
        const quint32 bits = mask >> channel.shift;
        // The bits must be contiguous.
        if ((bits & (bits + 1)) != 0) return std::nullopt;
        channel.maximum = bits;
        return channel;
    }
    // Scales the channel's bits to 0..255, rounding to nearest: 16 of 31 gives (4080 + 15) / 31 =
    // 132. The early return for an empty mask also avoids dividing by a maximum of 0.
    uint8_t value(quint32 pixel, uint8_t absent) const {
        if (mask == 0) return absent;
        // 64 bits are needed because a wide mask's value times 255 can exceed 32 bits.
        const quint64 v = (pixel & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + maximum / 2) / maximum);
    }
};

// Everything read from the headers.
struct Layout {
    quint32 width = 0;
    quint32 height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    // Bytes from one stored row to the next, padding included.
    qint64 stride = 0;
    qint64 pixelOffset = 0;
    std::array<Channel, 4> channels{};  // R, G, B, A
    // The colour table, for 1, 4 and 8 bits per pixel.
    qint64 paletteOffset = 0;
    int paletteEntries = 0;
    int paletteEntrySize = 4;
};

// Fills the layout from the headers, or reports an error and returns false, in which case the
// layout may be partly filled. Offsets are absolute file positions, and each group of fields is
// read only after the length is known to cover it.
bool readLayout(const QByteArray& data, Layout* layout, Error* error) {
    const qint64 length = data.size();
    // 26 bytes cover the file header and the shortest info header, so the fixed reads of the
    // 12-byte kind below stay inside the data.
    if (length < kFileHeaderLength + 12 || data[0] != 'B' || data[1] != 'M')
        return fail(error, KivBMPErrorNotABitmap, QStringLiteral("The data is not a bitmap."));
    const quint32 headerLength = get32(data, 14);
    // The 12-byte header has unsigned 16-bit sides and no compression field, so its rows are
    // always bottom-up and uncompressed.
    const bool core = headerLength == 12;
    if (!core && headerLength < 40)
        return fail(error, KivBMPErrorBadHeader, QStringLiteral("The bitmap's header is not one of the known kinds."));
    if (kFileHeaderLength + qint64(headerLength) > length)
        return fail(error, KivBMPErrorTruncated, QStringLiteral("The bitmap's header is incomplete."));

    qint64 width = 0;
    qint64 height = 0;
    quint32 compression = CompressionRGB;
    if (core) {
        width = get16(data, 18);
        height = get16(data, 20);
        layout->bitsPerPixel = get16(data, 24);
    } else {
        // The sides are signed here: a negative height marks top-down rows, and a negative width
        // is refused below.
        width = qint32(get32(data, 18));
        height = qint32(get32(data, 22));
        layout->bitsPerPixel = get16(data, 28);
        compression = get32(data, 30);
    }
    const int bpp = layout->bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, KivBMPErrorUnsupportedLayout,
                    QStringLiteral("Bitmaps of %1 bits per pixel are not supported.").arg(bpp));
    const bool masked = compression == CompressionBitFields || compression == CompressionAlphaBitFields;
    if (compression != CompressionRGB && !(masked && (bpp == 16 || bpp == 32)))
        return fail(error, KivBMPErrorUnsupportedLayout,
                    QStringLiteral("Compressed bitmaps (method %1) are not supported.").arg(compression));

    layout->topDown = height < 0;
    // The height is held in 64 bits, so even the lowest 32-bit value can be negated without
    // overflow.
    if (height < 0) height = -height;
    if (width < 1 || height < 1 || !bmpSizeIsAllowed(quint64(width), quint64(height)))
        return fail(error, KivBMPErrorBadSize,
                    QStringLiteral("The bitmap's size %1 × %2 is not allowed.").arg(width).arg(height));
    layout->width = quint32(width);
    layout->height = quint32(height);

    // The masks: inside the longer headers, else right after a 40-byte one.
    const qint64 afterHeader = kFileHeaderLength + headerLength;
    // The colour table follows the header, and also the masks when those are stored after a
    // 40-byte header.
    qint64 tableOffset = afterHeader;
    std::array<quint32, 4> masks{};
    if (masked) {
        const int count = compression == CompressionAlphaBitFields ? 4 : 3;
        // Byte 54 holds the first mask in both cases: just behind a 40-byte header, or at the same
        // place within a longer one.
        const qint64 at = kFileHeaderLength + 40;
        if (headerLength == 40) tableOffset += 4 * count;
        if (at + 4 * count > length)
            return fail(error, KivBMPErrorTruncated, QStringLiteral("The bitmap's channel masks are incomplete."));
        for (int i = 0; i < count; ++i) masks[size_t(i)] = get32(data, at + 4 * i);
        // The longer headers carry an alpha mask after the three colour masks.
        if (count == 3 && headerLength >= 56) masks[3] = get32(data, kFileHeaderLength + 52);
    } else if (bpp == 16) {
        // Five bits for each colour with the top bit unused, the default for 16 bits per pixel.
        masks = {0x7C00u, 0x03E0u, 0x001Fu, 0u};
    } else if (bpp == 24 || bpp == 32) {
        // Without masks the fourth byte of a 32-bit pixel is unused.
        masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0u};
    }
    // For 8 bits per pixel or fewer all masks are 0 here and pass as absent channels.
    for (size_t i = 0; i < 4; ++i) {
        const auto channel = Channel::fromMask(masks[i]);
        if (!channel || (bpp == 16 && masks[i] > 0xFFFFu))
            return fail(error, KivBMPErrorBadHeader, QStringLiteral("The bitmap's channel masks are not usable."));
        layout->channels[i] = *channel;
    }

    if (bpp <= 8) {
        // An entry count of 0, or one above what the index bits can address, is taken as the full
        // table: 2, 16 or 256 entries.
        const quint32 used = core ? 0 : get32(data, 46);
        const quint32 most = 1u << bpp;
        layout->paletteEntries = int(used == 0 || used > most ? most : used);
        // The 12-byte header's table has three bytes per entry, the others four.
        layout->paletteEntrySize = core ? 3 : 4;
        layout->paletteOffset = tableOffset;
        if (tableOffset + qint64(layout->paletteEntries) * layout->paletteEntrySize > length)
            return fail(error, KivBMPErrorTruncated, QStringLiteral("The bitmap's colour table is incomplete."));
    }

    layout->pixelOffset = get32(data, 10);
    if (layout->pixelOffset < afterHeader)
        return fail(error, KivBMPErrorBadHeader, QStringLiteral("The bitmap's header sizes do not agree."));
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes. The last row needs only its 15 bytes of pixels.
    layout->stride = qint64((quint64(layout->width) * quint64(bpp) + 31) / 32 * 4);
    // Every stored row must be present, the last one at least up to its last pixel.
    const quint64 needed = quint64(layout->pixelOffset) + quint64(layout->height - 1) * quint64(layout->stride) +
                           (quint64(layout->width) * quint64(bpp) + 7) / 8;
    if (needed > quint64(length))
        return fail(error, KivBMPErrorTruncated, QStringLiteral("The bitmap's pixel rows are incomplete."));
    return true;
}

}  // namespace

QSize KivBMPImageReader::sizeFromData(const QByteArray& data, Error* error) {
    Layout layout;
    if (!readLayout(data, &layout, error)) return {};
    return QSize(int(layout.width), int(layout.height));
}

QImage KivBMPImageReader::imageFromData(const QByteArray& data, uint64_t maxPixels, Error* error) {
    Layout layout;
    if (!readLayout(data, &layout, error)) return {};
    // Checked before the QImage is created, so a large size in a small header costs no memory. The
    // product is formed in 64 bits.
    if (quint64(layout.width) * layout.height > maxPixels) {
        fail(error, KivBMPErrorBadSize,
             QStringLiteral("The bitmap's size %1 × %2 is beyond the image limit.").arg(layout.width).arg(layout.height));
        return {};
    }
    QImage image(int(layout.width), int(layout.height), QImage::Format_RGBA8888);
    if (image.isNull()) {
        fail(error, KivBMPErrorBadSize, QStringLiteral("There is no memory for the bitmap."));
        return {};
    }

    // All 256 slots get filled, so whatever index a pixel holds can be looked up without a check.
    std::array<std::array<uint8_t, 4>, 256> palette{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    for (int i = 0; i < layout.paletteEntries; ++i) {
        const uint8_t* entry = bytes + layout.paletteOffset + qint64(i) * layout.paletteEntrySize;
        // Entries are stored blue, green, red; a fourth byte, if there is one, is ignored and the
        // colour is opaque.
        palette[size_t(i)] = {entry[2], entry[1], entry[0], 255};
    }
    // Indices past the table's entries read as opaque black.
    for (int i = layout.paletteEntries; i < 256; ++i) palette[size_t(i)] = {0, 0, 0, 255};

    const int bpp = layout.bitsPerPixel;
    const auto& [red, green, blue, alpha] = layout.channels;
    for (quint32 y = 0; y < layout.height; ++y) {
        // Bottom-up files store the last picture row first: with height 3, picture row 0 is stored
        // row 2.
        const quint32 stored = layout.topDown ? y : layout.height - 1 - y;
        const uint8_t* row = bytes + layout.pixelOffset + qint64(stored) * layout.stride;
        uint8_t* out = image.scanLine(int(y));
        for (quint32 x = 0; x < layout.width; ++x, out += 4) {
            if (bpp <= 8) {
                const quint32 bit = x * quint32(bpp);
                const uint8_t byte = row[bit / 8];
                // The leftmost pixel sits in the highest bits. With 4 bits per pixel, x = 2 starts
                // at bit 8 and shifts byte 1 by 4, while x = 3 shifts it by 0.
                const int index = (byte >> (8 - bpp - int(bit % 8))) & ((1 << bpp) - 1);
                const auto& colour = palette[size_t(index)];
                out[0] = colour[0];
                out[1] = colour[1];
                out[2] = colour[2];
                out[3] = colour[3];
                continue;
            }
            quint32 pixel = 0;
            if (bpp == 16) pixel = qFromLittleEndian<quint16>(row + 2 * x);
            else if (bpp == 24) pixel = quint32(row[3 * x]) | quint32(row[3 * x + 1]) << 8 | quint32(row[3 * x + 2]) << 16;
            else pixel = qFromLittleEndian<quint32>(row + 4 * x);
            out[0] = red.value(pixel, 0);
            out[1] = green.value(pixel, 0);
            out[2] = blue.value(pixel, 0);
            // Without an alpha mask the pixel is opaque; with one, its alpha is kept as stored,
            // even 0.
            out[3] = alpha.value(pixel, 255);
        }
    }
    return image;
}
