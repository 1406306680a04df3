/*
 * Draws optional edge lines over the fill painted by the base class, and repaints when either line
 * is switched.
 */
#include "app/controls/MVDarkGrayView.h"

#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

#include <QPainter>

MVDarkGrayView::MVDarkGrayView(QWidget* parent)
    : MVGrayBackdropView(qColorFromColor(morvessanDarkGrayColor()), parent) {}

void MVDarkGrayView::setTopLine(bool on) {
    topLine_ = on;
    update();
}

void MVDarkGrayView::setBottomLine(bool on) {
    bottomLine_ = on;
    update();
}

void MVDarkGrayView::paintEvent(QPaintEvent* event) {
    // The fill comes first, or it would cover the lines; the base's painter has ended before the
    // next one opens.
    MVGrayBackdropView::paintEvent(event);
    QPainter painter(this);
    // One device pixel on the widget's screen.
    const double thickness = 1.0 / devicePixelRatioF();
    const QColor line = qColorFromColor(morvessanGrayLineColor());
    // At a pixel ratio of 2 the thickness is 0.5.
    if (topLine_) painter.fillRect(QRectF(0, 0, width(), thickness), line);
    if (bottomLine_) painter.fillRect(QRectF(0, height() - thickness, width(), thickness), line);
}
