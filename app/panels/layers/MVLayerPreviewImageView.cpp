/*
 * Stacks two labels in one shared frame, checkerboard below and picture above. setImage() derives
 * the frame's size from the picture and placePictures() centres it; the selection frame is painted
 * by the view itself, beneath its child labels.
 */
#include "app/panels/layers/MVLayerPreviewImageView.h"

#include "app/panels/layers/MVLayerPreviewImageViewDelegate.h"
#include "foundation/UIColorInterface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// A side of exactly 40 points gets the 1-point border on both edges.
int sideWithBorder(double side) {
    // The match is exact: 40.0 gives 42, while 39.6 is rounded to 40 and gets no room for a
    // border.
    return side == 40.0 ? 42 : static_cast<int>(std::lround(side));
}

}  // namespace

MVLayerPreviewImageView::MVLayerPreviewImageView(QWidget* parent) : QWidget(parent) {
    setFixedSize(Side, Side);
    backgroundImage_ = new QLabel(this);
    backgroundImage_->setAutoFillBackground(true);
    QPalette palette = backgroundImage_->palette();
    palette.setBrush(QPalette::Window, morvessanLightCheckersPattern());
    backgroundImage_->setPalette(palette);
    // Both labels let the mouse through, so a double click on the picture reaches this view's
    // handler.
    backgroundImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    previewImage_ = new QLabel(this);
    previewImage_->setAlignment(Qt::AlignCenter);
    previewImage_->setStyleSheet(QStringLiteral("QLabel { border: 1px solid rgb(102, 102, 102); }"));
    previewImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setImage({});
}

void MVLayerPreviewImageView::setImage(const QImage& image) {
    if (image.isNull()) {
        previewImage_->clear();
        previewSize_ = QSize(0, 0);
    } else {
        previewImage_->setPixmap(QPixmap::fromImage(image));
        // Points, not pixels: a side of 80 pixels at a device pixel ratio of 2 is 40 points and
        // becomes 42.
        const QSizeF points = image.deviceIndependentSize();
        previewSize_ = QSize(sideWithBorder(points.width()), sideWithBorder(points.height()));
    }
    placePictures();
}

void MVLayerPreviewImageView::placePictures() {
    QRect frame(QPoint(0, 0), previewSize_);
    // A 42-point frame in the 44-point view lands on 1 to 42, leaving the outermost line on each
    // side free for the selection frame.
    frame.moveCenter(rect().center());
    backgroundImage_->setGeometry(frame);
    previewImage_->setGeometry(frame);
    backgroundImage_->setVisible(!previewSize_.isEmpty());
}

void MVLayerPreviewImageView::active(bool active) {
    active_ = active;
    update();
}

void MVLayerPreviewImageView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!active_) return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::white, 1));
    // A 1-wide pen draws one pixel past the rectangle's size, so it is shrunk by 1 to keep the
    // right and bottom lines inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MVLayerPreviewImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    if (delegate_) delegate_->previewImageDoubleClicked(*this);
}
