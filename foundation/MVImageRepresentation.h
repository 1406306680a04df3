#pragma once

#include <QByteArray>
#include <QImage>
#include <QVariantMap>

// Encoders of an image's pixels; each returns new data, or a null QByteArray when
// there is no image or it cannot be encoded.

QByteArray MVImagePNGRepresentation(const QImage& image);
// Quality from 0 to 1.
QByteArray MVImageJPEGRepresentation(const QImage& image, double quality);
// A TIFF with an alpha channel (straight alpha) and orientation 1.
QByteArray MVImageTIFFRepresentation(const QImage& image);
// A one-page PDF whose page is the image's point size at `dpi` (width × 72 / dpi
// by height × 72 / dpi points), filled by the image. The optional "title" and
// "creator" values of `info` become the document's title and creator. Null
// for a resolution below 1.
QByteArray MVImagePDFRepresentation(const QImage& image, int dpi, const QVariantMap* info);
