/*
 * Reads and changes the pixel density stored in encoded JPEG, PNG and TIFF bytes without touching
 * the pixels. The readers return nothing when the field is absent, has no absolute unit or fails
 * usable(). The setters do all their checks before the first write, so a false result leaves the
 * data as it was. JPEG and TIFF values are overwritten in place, while for PNG a whole chunk is
 * replaced or inserted, which can change the size.
 */
#include "foundation/ImageFileResolution.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kMetersPerInch = 0.0254;
const QByteArray kPNGSignature("\x89PNG\r\n\x1a\n", 8);

// Does no bounds check: the caller must know that four bytes exist at the offset.
quint32 bigEndian32(const QByteArray& data, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

void putBigEndian32(char* p, quint32 value) {
    p[0] = char(value >> 24);
    p[1] = char(value >> 16);
    p[2] = char(value >> 8);
    p[3] = char(value);
}

// The comparisons with 1 also turn away zero and negative densities, so the conversions to
// unsigned fields below start from positive, finite numbers.
bool usable(ImageFileResolution r) {
    return std::isfinite(r.dpiWidth) && std::isfinite(r.dpiHeight) && r.dpiWidth >= 1.0 && r.dpiHeight >= 1.0;
}

// Dots per inch from whole dots per metre: a whole number of dots per inch is
// stored as the nearest whole number per metre, up to half a dot per metre
// (0.0127 per inch) away, so a value that close to a whole one is taken as it.
double dpiFromDotsPerMeter(double perMeter) {
    // 300 dots per inch are stored as 11811 per metre, which comes back as 299.9994 and is taken
    // as 300. 2800 per metre gives 71.12, too far from 71, and stays as it is.
    const double dpi = perMeter * kMetersPerInch;
    const double whole = std::round(dpi);
    return std::fabs(dpi - whole) <= 0.5 * kMetersPerInch + 1e-9 ? whole : dpi;
}

// The offset of the JFIF header's density unit byte, when the JPEG starts with one.
std::optional<qsizetype> jfifUnitOffset(const QByteArray& data) {
    static const QByteArray start("\xFF\xD8\xFF\xE0", 4);
    // The unit byte at 13 is followed by two 16-bit densities, at 14 and 16, hence the minimum of
    // 18 bytes. A JPEG whose first segment is not JFIF, such as one starting with Exif, gives
    // none.
    if (!data.startsWith(start) || data.size() < 18 || data.mid(6, 5) != QByteArray("JFIF\0", 5)) return std::nullopt;
    return 13;
}

// Offset of the first chunk of the type, or -1.
qsizetype pngChunk(const QByteArray& data, const char* type) {
    if (!data.startsWith(kPNGSignature)) return -1;
    qsizetype at = kPNGSignature.size();
    // Length, type and CRC take 12 bytes around a chunk's data. The length is compared with what
    // remains after them, so a chunk that is returned lies wholly inside the data.
    while (at + 12 <= data.size()) {
        const quint32 length = bigEndian32(data, at);
        if (length > quint32(data.size() - at - 12)) return -1;
        if (data.mid(at + 4, 4) == QByteArray(type, 4)) return at;
        if (data.mid(at + 4, 4) == QByteArray("IDAT", 4)) return -1;  // pHYs comes before the pixels
        at += 12 + qsizetype(length);
    }
    return -1;
}

// --- TIFF ---------------------------------------------------------------------------------

struct TIFFReader {
    // Refers to the caller's array and fetches its pointer on each read, so it stays usable while
    // setTIFFResolution() writes to the same array.
    const QByteArray& data;
    bool little = true;

    quint32 u16(qsizetype at) const {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
        return little ? quint32(p[0]) | (quint32(p[1]) << 8) : (quint32(p[0]) << 8) | quint32(p[1]);
    }
    quint32 u32(qsizetype at) const {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
        return little ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
                      : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }
};

void putTIFF32(QByteArray& data, qsizetype at, quint32 value, bool little) {
    for (int i = 0; i < 4; ++i) data[at + i] = char(little ? value >> (8 * i) : value >> (8 * (3 - i)));
}

void putTIFF16(QByteArray& data, qsizetype at, quint32 value, bool little) {
    data[at] = char(little ? value : value >> 8);
    data[at + 1] = char(little ? value >> 8 : value);
}

// A rational close to the number with a power-of-ten denominator (up to 10000)
// that keeps the numerator in 32 bits.
std::pair<quint32, quint32> unsignedRational(double number) {
    // 72.5 becomes 725000/10000. For 500000 the denominator stops at 1000, because one more step
    // would need a numerator of 5000000000, beyond 32 bits.
    quint32 denominator = 1;
    while (denominator < 10000 && number * denominator * 10.0 <= 4294967295.0) denominator *= 10;
    return {quint32(std::llround(std::min(number * denominator, 4294967295.0))), denominator};
}

}  // namespace

std::optional<ImageFileResolution> jpegJFIFResolution(const QByteArray& data) {
    const auto unit = jfifUnitOffset(data);
    if (!unit) return std::nullopt;
    const auto byte = [&](qsizetype at) { return quint32(uchar(data.at(at))); };
    const double x = (byte(*unit + 1) << 8) | byte(*unit + 2);
    const double y = (byte(*unit + 3) << 8) | byte(*unit + 4);
    // Unit 1 is per inch and 2 per centimetre, so 118 per centimetre reads as 299.72. With unit 0
    // the two numbers are only an aspect ratio, and the zero factor leads to no result.
    const double factor = data.at(*unit) == 1 ? 1.0 : data.at(*unit) == 2 ? 2.54 : 0.0;
    const ImageFileResolution r{x * factor, y * factor};
    return factor > 0 && usable(r) ? std::optional(r) : std::nullopt;
}

bool setJPEGJFIFResolution(QByteArray& data, ImageFileResolution resolution) {
    const auto unit = jfifUnitOffset(data);
    if (!unit || !usable(resolution)) return false;
    // The fields hold 16 bits, so fractions are rounded away and the value is capped; 300 is
    // stored as the bytes 0x01 and 0x2C.
    const auto density = [](double dpi) { return quint16(std::min(std::lround(dpi), 65535L)); };
    data[*unit] = 1;  // dots per inch
    data[*unit + 1] = char(density(resolution.dpiWidth) >> 8);
    data[*unit + 2] = char(density(resolution.dpiWidth) & 0xFF);
    data[*unit + 3] = char(density(resolution.dpiHeight) >> 8);
    data[*unit + 4] = char(density(resolution.dpiHeight) & 0xFF);
    return true;
}

std::optional<ImageFileResolution> pngPhysicalResolution(const QByteArray& data) {
    const qsizetype at = pngChunk(data, "pHYs");
    // The length must be 9 before the unit byte at offset 16 is read: two 4-byte densities start
    // at 8 and 12. A unit other than 1 gives only the pixels' shape.
    if (at < 0 || bigEndian32(data, at) != 9 || data.at(at + 16) != 1) return std::nullopt;
    const ImageFileResolution r{dpiFromDotsPerMeter(bigEndian32(data, at + 8)),
                                dpiFromDotsPerMeter(bigEndian32(data, at + 12))};
    return usable(r) ? std::optional(r) : std::nullopt;
}

bool setPNGPhysicalResolution(QByteArray& data, ImageFileResolution resolution) {
    // IHDR has to be the chunk right after the signature, since the insertion point below is
    // worked out from it.
    if (!usable(resolution) || pngChunk(data, "IHDR") != kPNGSignature.size()) return false;
    // 4 bytes of length, 4 of type, 9 of data and 4 of CRC.
    QByteArray chunk(21, '\0');
    putBigEndian32(chunk.data(), 9);
    chunk.replace(4, 4, "pHYs", 4);
    putBigEndian32(chunk.data() + 8, quint32(std::lround(resolution.dpiWidth / kMetersPerInch)));
    putBigEndian32(chunk.data() + 12, quint32(std::lround(resolution.dpiHeight / kMetersPerInch)));
    chunk[16] = 1;  // metres
    // The CRC covers type and data but not the length: 4 + 9 = 13 bytes from offset 4. It must be
    // computed after all of them are filled in.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4), 13);
    putBigEndian32(chunk.data() + 17, quint32(crc));
    const qsizetype existing = pngChunk(data, "pHYs");
    if (existing >= 0) {
        data.replace(existing, 12 + qsizetype(bigEndian32(data, existing)), chunk);
    } else {
        // With the usual 13-byte IHDR this is 8 + 12 + 13 = 33, which puts the chunk ahead of the
        // pixel data as PNG requires.
        const qsizetype afterHeader = kPNGSignature.size() + 12 + qsizetype(bigEndian32(data, kPNGSignature.size()));
        data.insert(afterHeader, chunk);
    }
    return true;
}

bool setTIFFResolution(QByteArray& data, ImageFileResolution resolution) {
    if (!usable(resolution) || data.size() < 8) return false;
    TIFFReader tiff{data};
    if (data.startsWith("II*\0")) {
        tiff.little = true;
    } else if (data.startsWith(QByteArray("MM\0*", 4))) {
        tiff.little = false;
    } else {
        return false;
    }
    // Only the first image directory is changed; directories chained after it keep their
    // resolution.
    const qsizetype directory = qsizetype(tiff.u32(4));
    if (directory < 8 || directory + 2 > data.size()) return false;
    const qsizetype count = qsizetype(tiff.u16(directory));
    if (directory + 2 + count * 12 > data.size()) return false;
    qsizetype xAt = -1, yAt = -1, unitAt = -1;
    for (qsizetype e = 0; e < count; ++e) {
        const qsizetype entry = directory + 2 + e * 12;
        const quint32 tag = tiff.u16(entry), type = tiff.u16(entry + 2), n = tiff.u32(entry + 4);
        // A rational takes 8 bytes, so the entry holds an offset to it, which is checked before
        // use. The unit is a short that fits in the entry itself, so its position is the value
        // field.
        if ((tag == 282 || tag == 283) && type == 5 && n == 1) {
            const qsizetype at = qsizetype(tiff.u32(entry + 8));
            if (at < 8 || at + 8 > data.size()) return false;
            (tag == 282 ? xAt : yAt) = at;
        } else if (tag == 296 && type == 3 && n == 1) {
            unitAt = entry + 8;
        }
    }
    // Nothing is added to the directory: both resolution tags must already be there to be
    // overwritten.
    if (xAt < 0 || yAt < 0) return false;
    for (const auto& [at, dpi] : {std::pair{xAt, resolution.dpiWidth}, std::pair{yAt, resolution.dpiHeight}}) {
        const auto [numerator, denominator] = unsignedRational(dpi);
        putTIFF32(data, at, numerator, tiff.little);
        putTIFF32(data, at + 4, denominator, tiff.little);
    }
    // Without a unit tag a TIFF's unit is the inch already.
    if (unitAt >= 0) putTIFF16(data, unitAt, 2, tiff.little);
    return true;
}
