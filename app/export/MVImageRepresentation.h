#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

// The encodings an export writes a flattened composite in. Each gives empty
// data when the picture is empty or the encoder refuses it.
class MVImageRepresentation {
public:
    static QByteArray png(const QImage& image);
    // `quality` 0 to 1. A JPEG has no transparency: the picture is laid over white.
    static QByteArray jpeg(const QImage& image, double quality);
    // The picture over white, opaque, with its resolution.
    static QImage overWhite(const QImage& image);
    // With its alpha.
    static QByteArray tiff(const QImage& image);
    // One page, the picture over all of it, titled `title` and made by "Morvessan Pro".
    static QByteArray pdf(const QImage& image, int resolution, const QString& title);
    // The page of a PDF of `pixels` at `resolution` pixels per inch, in points;
    // a resolution below 1 counts as 72.
    static QSizeF pdfPageSize(QSize pixels, int resolution);
};
