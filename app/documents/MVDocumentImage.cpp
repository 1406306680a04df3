/*
 * Decides what builds a document's image and supplies the default renderings of one. Both
 * factories look up a replaceable function on each call and fall back to the engine-backed class
 * while none is installed, so installing a null function restores the default. The renderings
 * start from the whole composite at scale 1, which subclasses supply through
 * getOSImageWithMaxSize.
 */
#include "app/documents/MVDocumentImage.h"

#include "app/documents/MVDocumentKivImage.h"

#include <QPainter>

#include <algorithm>

namespace {

// Created on the first call, so installing a reader does not depend on the order in which static
// objects start.
MVDocumentImage::Reader& installedReader() {
    static MVDocumentImage::Reader reader;
    return reader;
}

MVDocumentImage::Maker& installedMaker() {
    static MVDocumentImage::Maker maker;
    return maker;
}

}  // namespace

std::shared_ptr<MVDocumentImage> MVDocumentImage::initWithDictionary(const QVariantMap& dictionary, const QUrl& url,
                                                                     Error* error) {
    if (!installedReader()) return MVDocumentKivImage::read(dictionary, url, error);
    return installedReader()(dictionary, url, error);
}

void MVDocumentImage::setReader(Reader reader) { installedReader() = std::move(reader); }

std::shared_ptr<MVDocumentImage> MVDocumentImage::initWithKivImage(std::shared_ptr<KivImage3> image) {
    if (!image) return nullptr;
    if (!installedMaker()) return MVDocumentKivImage::initWithKivImage(std::move(image));
    return installedMaker()(std::move(image));
}

void MVDocumentImage::setMaker(Maker maker) { installedMaker() = std::move(maker); }

QImage MVDocumentImage::getUnscaledOSImageWithMinSize(CGSize) { return getOSImageWithMaxSize(size(), 1); }

QImage MVDocumentImage::getOSImageWithExactSize(CGSize target, double maxScale, bool fill) {
    const int width = static_cast<int>(target.width);
    const int height = static_cast<int>(target.height);
    if (width <= 0 || height <= 0) return QImage();
    const QImage composite = getOSImageWithMaxSize(size(), 1);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    // Without a composite the caller still gets a transparent picture of the requested size, not a
    // null one.
    if (composite.isNull()) return result;
    const double across = target.width / composite.width();
    const double down = target.height / composite.height();
    // For a 400x200 composite and a 100x100 target the ratios are 0.25 and 0.5. Fitting draws
    // 100x50 at y 25; filling draws 200x100 at x -50, and the painter cuts the sides.
    const double scale = std::min(fill ? std::max(across, down) : std::min(across, down), maxScale);
    const QSizeF drawn(composite.width() * scale, composite.height() * scale);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((width - drawn.width()) / 2, (height - drawn.height()) / 2), drawn), composite);
    return result;
}
