#pragma once

#include "engine/storage/KivPixelFormat.h"
#include "platform/CGSize.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class KivStorage2;

// The Windows bitmap (BMP) form of pixels: the content of a layer's pixel file and
// the bitmap put on the pasteboard. Two layouts exist, both uncompressed with rows
// stored bottom-up and 2835 pixels per metre:
//   - RGBA (pixel format 5): 32 bits per pixel, a 56-byte information header with
//     bit-field masks for R, G, B, A in memory order, pixel rows at offset 70;
//   - one component (pixel format 1): 8 bits per pixel, a 40-byte information
//     header and a 256-entry grey colour table, pixel rows at offset 1078.
// Rows are padded to a multiple of 4 bytes. All fields are little-endian.
//
// These are the bitmap operations of the pixel buffer (`KivStorage2`); the tiled
// buffer writes and reads whole layers with them.

inline constexpr qint64 kivBMPHeaderLength = 70;
inline constexpr qint64 kivBMPColorTableOffset = 54;
inline constexpr qint64 kivBMPColorTableLength = 1024;
inline constexpr qint32 kivBMPPixelsPerMetre = 2835;

// The largest bitmap the writers produce and the readers accept. Reader and
// writer share these limits so that every layer that is saved opens again: a
// side of at most 65535 pixels and at most 2^28 pixels in all, four times the
// largest document, which leaves room for layers reaching beyond the document.
inline constexpr quint32 kivBMPMaxSide = 65535;
inline constexpr quint64 kivBMPMaxPixels = quint64(1) << 28;

// The largest bitmap: an RGBA one of kivBMPMaxPixels pixels.
inline constexpr qint64 kivBMPMaxFileSize = kivBMPHeaderLength + qint64(kivBMPMaxPixels) * 4;

extern const QString KivBMPErrorDomain;  // "KivBMPErrorDomain"

enum KivBMPErrorCode : qint64 {
    KivBMPErrorNotABitmap = 1,         // too short, or no "BM" signature
    KivBMPErrorUnsupportedLayout = 2,  // bits per pixel other than 8 or 32, or a pixel format without a bitmap form
    KivBMPErrorBadSize = 3,            // a side of 0, a negative (top-down) height, or beyond the limits
    KivBMPErrorBadHeader = 4,          // header sizes or pixel offset inconsistent with each other
    KivBMPErrorTruncated = 5,          // the pixel rows reach past the end of the data
};

// Whether a bitmap of this size can be written and read back.
bool bmpSizeIsAllowed(quint64 width, quint64 height);
// Whether a bitmap of this format and size can be written; false with the error
// the writers give otherwise.
bool bmpLayoutIsAllowed(qint64 format, quint64 width, quint64 height, Error* error = nullptr);

// Pixel formats with a bitmap form: 1 (one 8-bit component) and 5 (RGBA, 8 bits each).
bool bmpHasLayoutForFormat(qint64 format);
// Bytes per pixel of the bitmap layout of a format: 1 for format 1, 4 for format 5, 0 otherwise.
int bmpBytesPerPixelForFormat(qint64 format);

// The 70 header bytes for a format and size (width and height truncated to
// unsigned integers). Empty for a format without a bitmap form.
QByteArray bmpHeaderForFormat(qint64 format, CGSize size);
// Row stride S: width × bytes per pixel rounded up to a multiple of 4; 0 for a
// format without a bitmap form.
qint64 bmpBytesPerRowForFormat(qint64 format, quint64 width);
// A colour table is written for one-component formats.
bool needsColorTableForFormat(qint64 format);
// Writes the grey colour table into 1024 bytes: entry i is (i, i, i, 0).
void prepareColorTable(uint8_t* table);

// Offset of the pixel rows and the whole length of a bitmap of that format and size.
qint64 bmpPixelOffsetForFormat(qint64 format);
qint64 bmpFileSizeForFormat(qint64 format, quint64 width, quint64 height);

// What a reader needs to know of an accepted bitmap.
struct KivBMPInfo {
    quint32 width = 0;
    quint32 height = 0;
    qint64 format = KivPixelFormat::Unassigned;          // 1 for 8 bits per pixel, 5 for 32
    int bytesPerPixel = 0;      // 1 or 4
    qint64 bytesPerRow = 0;     // stride S of the stored rows
    qint64 pixelOffset = 0;     // offset of the first stored row (the bottom image row)
};

// Checks a bitmap completely before anything is allocated: the signature, the
// bits per pixel, the sides against the limits, the header sizes and the pixel
// offset against each other, and the pixel rows against the data present.
// Compression, colour table, masks and resolution are not read: 32-bit rows are
// taken as R, G, B, A bytes and 8-bit rows as the single component.
bool bmpInfoFromData(const QByteArray& data, KivBMPInfo* info, Error* error = nullptr);
// The same for a bitmap of `length` bytes of which `head` holds the first
// ones (the headers at least).
bool bmpInfoFromHead(const QByteArray& head, quint64 length, KivBMPInfo* info, Error* error = nullptr);

// (width, height) of a bitmap the reader accepts, the zero size otherwise.
CGSize sizeFromBMPData(const QByteArray& data);
// 5 for a bitmap of 32 bits per pixel (at least 54 bytes, "BM"), 1 in every other case.
qint64 formatFromBMPData(const QByteArray& data);

// The bitmap of an image in memory: `height` rows of `width` pixels, top row
// first, `bytesPerRow` apart, in the given format (1 or 5); the pixel bytes are
// copied unchanged. Empty with an error for another format or a size beyond the
// limits.
QByteArray bmpDataFromPixels(qint64 format, quint64 width, quint64 height, const uint8_t* pixels, qint64 bytesPerRow,
                             Error* error = nullptr);

// A zeroed bitmap of that format and size with its header and colour table
// written, ready for its rows; empty with an error as above. Row y of the image
// (0 = top) starts at bmpRowOffset(info, y).
QByteArray bmpBlankData(qint64 format, quint64 width, quint64 height, Error* error = nullptr);
qint64 bmpRowOffset(const KivBMPInfo& info, quint64 imageRow);
// The bytes of such a bitmap before its rows: the header and, for one-component
// formats, the colour table. Empty for a format without a bitmap form.
QByteArray bmpHeadForFormat(qint64 format, quint64 width, quint64 height);

// The image rows of an accepted bitmap copied top row first into `pixels`,
// `bytesPerRow` apart (at least width × bytes per pixel); returns false with an
// error when the data is not accepted.
bool bmpCopyPixels(const QByteArray& data, uint8_t* pixels, qint64 bytesPerRow, Error* error = nullptr);

// The bitmap of a whole pixel buffer in its own format and size; a buffer without
// RAM pixels is locked for reading meanwhile. Empty with an error for a format
// without a bitmap form or a size beyond the limits.
QByteArray BMPData(KivStorage2& storage, Error* error = nullptr);
// The 70 header bytes, the row stride and the colour-table need of the buffer's format and size.
QByteArray bmpHeader(const KivStorage2& storage);
qint64 bmpBytesPerRow(const KivStorage2& storage);
bool needsColorTable(const KivStorage2& storage);
// A new pixel buffer in RAM (format 1 for 8-bit bitmaps, 5 for 32-bit) holding the
// bitmap; null with an error for a bitmap the reader does not accept, before
// anything is allocated.
std::shared_ptr<KivStorage2> initWithBMPData(const QByteArray& data, Error* error = nullptr);

// --- The layer pixel file ------------------------------------------------------------------
// A raster layer's pixels are stored in the document package in the file named
// with the layer's identifier and the extension "bmp.lz4": one LZ4 frame whose
// content is the bitmap of the layer's full-size tiled buffer.

extern const QString KivLayerFileExtension;  // "bmp.lz4"

// "<identifier>.bmp.lz4".
QString layerFileNameForIdentifier(const QString& identifier);
// The file content for a bitmap: one LZ4 frame around it. Empty on a library error.
std::optional<QByteArray> layerFileDataFromBMPData(const QByteArray& bmp);
// The bitmap inside a layer file. Fails, with the error, when the file is not one
// LZ4 frame, is damaged or cut short, or would decode to more than the largest
// bitmap; the bitmap itself is checked by its reader.
std::optional<QByteArray> bmpDataFromLayerFileData(const QByteArray& file, Error* error = nullptr);
