/*
 * Draws a thin line across a ruler at the pointer's place, asking for a repaint only when
 * updateFrame gets a different frame.
 */
#include "app/canvas/MVMousePointerView.h"

#include "app/canvas/MVRulerView.h"

#include <QPainter>

MVMousePointerView::MVMousePointerView(int pointerOrientation, QWidget* parent)
    : QWidget(parent), pointerOrientation_(pointerOrientation) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void MVMousePointerView::updateFrame(CGRect frame) {
    if (frame == currentFrame_) return;
    currentFrame_ = frame;
    update();
}

void MVMousePointerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f), 1));
    // The frame counts from the canvas view's edge, this widget from a ruler's thickness further
    // in: x = 118 gives 100, drawn at 100.5 to fill one pixel column.
    const double x = currentFrame_.origin.x - MVRulerView::Thickness;
    const double y = currentFrame_.origin.y - MVRulerView::Thickness;
    const double h = height();
    if (pointerOrientation_ == 0) painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, h));
    else painter.drawLine(QPointF(h, y + 0.5), QPointF(0, y + 0.5));
}
