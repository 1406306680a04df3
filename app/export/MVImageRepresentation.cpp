/*
 * Turns a picture into the bytes of an image or PDF file, held in memory. The bitmap formats go
 * through one shared encoder, JPEG after being flattened over white, while a PDF is painted as a
 * single page whose size follows from the pixels and the resolution.
 */
#include "app/export/MVImageRepresentation.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// A quality of -1 leaves the setting to the format's own default.
QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    if (image.isNull()) return {};
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return data;
}

}  // namespace

QByteArray MVImageRepresentation::png(const QImage& image) { return encode(image, "png"); }

QImage MVImageRepresentation::overWhite(const QImage& image) {
    if (image.isNull() || !image.hasAlphaChannel()) return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    // A new QImage does not take over the source's resolution, so it is copied by hand.
    opaque.setDotsPerMeterX(image.dotsPerMeterX());
    opaque.setDotsPerMeterY(image.dotsPerMeterY());
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

QByteArray MVImageRepresentation::jpeg(const QImage& image, double quality) {
    // Clamped before scaling: 0.856 becomes 86 and 1.7 becomes 100.
    return encode(overWhite(image), "jpeg", static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0)));
}

QByteArray MVImageRepresentation::tiff(const QImage& image) {
    return encode(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32) : image, "tiff");
}

QSizeF MVImageRepresentation::pdfPageSize(QSize pixels, int resolution) {
    // At 300 per inch, 600 by 900 pixels give 144 by 216 points.
    const double perInch = resolution < 1 ? 72.0 : static_cast<double>(resolution);
    return QSizeF(pixels.width() * 72.0 / perInch, pixels.height() * 72.0 / perInch);
}

QByteArray MVImageRepresentation::pdf(const QImage& image, int resolution, const QString& title) {
    if (image.isNull()) return {};
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    {
        // The writer has its own block so that it is destroyed, and done with the buffer, before
        // the data is returned.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Morvessan Pro"));
        const QPageSize page(pdfPageSize(image.size(), resolution), QPageSize::Point, QString(),
                             QPageSize::ExactMatch);
        if (!writer.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF()))) return {};
        QPainter painter;
        if (!painter.begin(&writer)) return {};
        // Width and height are in the writer's own device units, so the picture fills the page
        // whatever the writer's resolution.
        painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), image);
        if (!painter.end()) return {};
    }
    return data;
}
