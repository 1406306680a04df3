/*
 * Stacks a square editor widget over a histogram picture that the cell paints itself. Size and
 * margin changes end in layOut(), which centres the editor and gives it the margin that
 * imageRect() also takes off the editor's geometry, so both insets come from one value. The
 * channel number picks the curve and the picture together.
 */
#include "app/panels/dock/MVCurveWithHistogramCell.h"

#include "app/panels/dock/MVCurveEditorView.h"

#include <QPainter>

#include <algorithm>

MVCurveWithHistogramCell::MVCurveWithHistogramCell(QWidget* parent) : QWidget(parent) {
    editor_ = new MVCurveEditorView(this);
    editor_->setObjectName(QStringLiteral("curveEditorView"));
    setFixedHeight(cellHeight(smallScreen_));
    layOut();
}

void MVCurveWithHistogramCell::setMargin(double margin) {
    margin_ = margin;
    layOut();
}

void MVCurveWithHistogramCell::setSmallScreen(bool smallScreen) {
    smallScreen_ = smallScreen;
    setFixedHeight(cellHeight(smallScreen_));
}

void MVCurveWithHistogramCell::setHistogramImages(const std::array<QImage, 5>& images) {
    images_ = images;
    update();
}

void MVCurveWithHistogramCell::setActiveChannel(int channel) {
    // Channels count from 1, curves and pictures from 0. Turning other numbers away here keeps
    // paintEvent() inside the five pictures.
    if (channel < 1 || channel > 5) return;
    channel_ = channel;
    editor_->setActiveCurveIndex(channel - 1);
    update();
}

void MVCurveWithHistogramCell::refresh() { editor_->update(); }

void MVCurveWithHistogramCell::layOut() {
    // A 600 by 400 cell gives a side of 400, with the editor at x = 100, y = 0.
    const int side = std::min(width(), height());
    editor_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    editor_->setMargin(margin_);
    update();
}

QRect MVCurveWithHistogramCell::imageRect() const {
    return editor_->geometry().adjusted(int(margin_), int(margin_), -int(margin_), -int(margin_));
}

void MVCurveWithHistogramCell::resizeEvent(QResizeEvent*) { layOut(); }

void MVCurveWithHistogramCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = imageRect();
    painter.fillRect(area, QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    const QImage& picture = images_[std::size_t(channel_ - 1)];
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(area, picture);
    }
}
