#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

// Reads bitmaps (BMP) that other programs write, as they put them on the
// clipboard: 1, 4 and 8 bits per pixel through their colour table; 16, 24 and
// 32 bits per pixel uncompressed or with channel masks (BI_BITFIELDS, and the
// alpha mask of the longer headers); rows bottom-up or top-down. Run-length
// and embedded JPEG or PNG compression are refused. Errors use the bitmap
// error domain of the layer files (KivBMPErrorDomain and its codes).
//
// The layer-file reader of the pixel buffer reads only the two layouts the
// program writes and takes 32-bit rows as R, G, B, A bytes whatever the masks
// say; this reader is for bitmaps from outside.
class KivBMPImageReader {
public:
    // The pixel size from the headers alone, after checking the layout, the
    // side limits of the layer files and that every row is present. Nothing is
    // decoded. An invalid size with the error otherwise.
    static QSize sizeFromData(const QByteArray& data, Error* error = nullptr);

    // The picture as straight RGBA (QImage::Format_RGBA8888). Refused before
    // anything is allocated when sizeFromData refuses or when the picture has
    // more than `maxPixels` pixels. A null image with the error otherwise.
    static QImage imageFromData(const QByteArray& data, uint64_t maxPixels, Error* error = nullptr);
};
