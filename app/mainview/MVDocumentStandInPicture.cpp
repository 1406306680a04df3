#include "app/mainview/MVDocumentStandInPicture.h"

#include "app/canvas/MVCanvasTouchController.h"
#include "app/documents/MVDocumentPackage.h"

#include <QDir>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

QString quickLookPath(const QUrl& package, const QString& name) {
    return QDir(package.toLocalFile())
        .filePath(MVDocumentPackage::QuickLookDirectoryName + QLatin1Char('/') + name);
}

// The picture of the file decoded at `size`; null when it does not decode.
QImage decoded(const QString& path, QSize size) {
    QImageReader reader(path);
    // Keeps the pixels in the orientation the header's size describes, from which the wanted size
    // was worked out.
    reader.setAutoTransform(false);
    reader.setScaledSize(size);
    QImage picture = reader.read();
    // A failed read gives a null image of size 0 by 0, so this one test covers failure as well as
    // a wrong size.
    if (picture.size() != size) return {};
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

MVDocumentStandInPicture MVDocumentStandInPicture::ofPackage(const QUrl& package, QSizeF view,
                                                             qreal devicePixelRatio) {
    MVDocumentStandInPicture standIn;
    if (!package.isLocalFile() || view.isEmpty() || devicePixelRatio <= 0) return standIn;
    const QString previewPath = quickLookPath(package, MVDocumentPackage::PreviewFileName);
    const QString thumbnailPath = quickLookPath(package, MVDocumentPackage::ThumbnailFileName);
    // The headers only: the preview is the whole picture at scale 1, so its
    // size is the document's; without one the thumbnail still gives the shape.
    const QSize previewSize = QImageReader(previewPath).size();
    const QSize thumbnailSize = QImageReader(thumbnailPath).size();
    const QSize document = previewSize.isValid() && !previewSize.isEmpty() ? previewSize : thumbnailSize;
    if (!document.isValid() || document.isEmpty()) return standIn;

    const QRectF frame = frameInView(document, view);
    if (frame.isEmpty()) return standIn;
    // View points become device pixels: a frame of 400.4 by 300 at ratio 2 gives 801 by 600. At
    // least 1 pixel a side keeps a very thin document decodable.
    const QSize pixels(std::max(1, int(std::lround(frame.width() * devicePixelRatio))),
                       std::max(1, int(std::lround(frame.height() * devicePixelRatio))));

    // Both sides must suffice, so the thumbnail is never enlarged: 1024 by 768 serves a frame of
    // 800 by 600 pixels, but for 1600 by 1200 the preview is tried first.
    const bool thumbnailWillDo = thumbnailSize.isValid() && thumbnailSize.width() >= pixels.width() &&
                                 thumbnailSize.height() >= pixels.height();
    const QString first = thumbnailWillDo || !previewSize.isValid() ? thumbnailPath : previewPath;
    const QString second = first == thumbnailPath ? previewPath : thumbnailPath;
    QImage picture = decoded(first, pixels);
    // A damaged file: the other one, if it decodes.
    if (picture.isNull()) picture = decoded(second, pixels);
    if (picture.isNull()) return standIn;
    picture.setDevicePixelRatio(devicePixelRatio);
    standIn.picture_ = std::move(picture);
    standIn.frame_ = frame;
    standIn.documentSize_ = document;
    return standIn;
}

QRectF MVDocumentStandInPicture::frameInView(QSize document, QSizeF view) {
    if (document.isEmpty() || view.isEmpty()) return {};
    const CGRect visible = CGRectMake(0.0, 0.0, view.width(), view.height());
    const CGSize size = CGSizeMake(document.width(), document.height());
    // As a newly shown canvas fits it: nothing covers the view's bottom yet.
    const MVCanvasTouchController::Fit fit = MVCanvasTouchController::fit(size, visible, 0.0);
    const double scale = std::min(fit.scale, double(MVCanvasTouchController::maxCanvasScaleInFrame(visible)));
    if (!(scale > 0.0)) return {};
    const QSizeF shown(size.width * scale, size.height * scale);
    // The fit gives a centre, the rectangle needs a corner: 800 by 400 centred on (500, 400)
    // starts at (100, 200).
    return QRectF(QPointF(fit.centre.x - shown.width() / 2.0, fit.centre.y - shown.height() / 2.0), shown);
}
