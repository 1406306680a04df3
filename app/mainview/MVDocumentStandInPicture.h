#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QUrl>

// The picture that stands in for a document on the canvas while its layers
// are read: the flattened picture its package keeps ("QuickLook"), decoded
// at the size the document takes once fitted into the canvas view, and the
// frame it takes there. Pure work on files: made on a worker thread.
//
// A full-size preview of a large document takes hundreds of milliseconds to
// decode even into a reduced size (every row is inflated), the package's
// thumbnail (at most 1024 pixels a side) a few: the thumbnail is used whenever
// it has as many pixels as the frame, the preview only for frames larger than
// the thumbnail.
class MVDocumentStandInPicture {
public:
    // The stand-in of the package for a canvas view of `view` points at
    // `devicePixelRatio`; null when the package keeps no picture that decodes.
    [[nodiscard]] static MVDocumentStandInPicture ofPackage(const QUrl& package, QSizeF view, qreal devicePixelRatio);

    bool isNull() const { return picture_.isNull(); }
    // Premultiplied, with the device pixel ratio it was made for.
    const QImage& picture() const { return picture_; }
    // Where the document will be, in the points of the view it was made for.
    QRectF frame() const { return frame_; }
    // The document's size in pixels.
    QSize documentSize() const { return documentSize_; }

    // Where a document of `document` pixels is shown once fitted into a
    // canvas view of `view` points; empty when it does not fit.
    static QRectF frameInView(QSize document, QSizeF view);

private:
    QImage picture_;
    QRectF frame_;
    QSize documentSize_;
};
