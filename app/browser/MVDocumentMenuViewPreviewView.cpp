/*
 * Shows a picture inside a fixed 42 by 42 frame, or an empty frame for a null image.
 */
#include "app/browser/MVDocumentMenuViewPreviewView.h"

#include <QPixmap>

MVDocumentMenuViewPreviewView::MVDocumentMenuViewPreviewView(QWidget* parent) : QLabel(parent) {
    setFixedSize(42, 42);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("border: 1px solid rgb(102, 102, 102); background: transparent;"));
}

void MVDocumentMenuViewPreviewView::setPreviewImage(const QImage& image) {
    // 40 is 42 less the 1 pixel border on both sides; an 80 x 60 image becomes 40 x 30.
    setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(40, 40, Qt::KeepAspectRatio)));
}
