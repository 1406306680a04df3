/*
 * Paints a translucent black area around a clear hole, redrawing whenever either rectangle
 * changes.
 */
#include "engine/tools/KivFilledRectangleHelper.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

void KivFilledRectangleHelper::setRectangleBounds(CGRect bounds) {
    rectangleBounds_ = bounds;
    redraw();
}

void KivFilledRectangleHelper::setRectangleHole(CGRect hole) {
    rectangleHole_ = hole;
    redraw();
}

void KivFilledRectangleHelper::drawHelperWithRect(QPainter& painter, CGRect rect) {
    (void)rect;
    if (CGRectIsNull(rectangleBounds_) || rectangleBounds_.size.width == 0.0 || rectangleBounds_.size.height == 0.0)
        return;
    QPainterPath path;
    // A point inside both outlines is crossed twice and stays clear. A part of the hole outside
    // the bounds would count once and be darkened, so the hole should lie within them.
    path.setFillRule(Qt::OddEvenFill);
    addPolygon(path, convertFromDocumentSpace(polygonFromRect(rectangleBounds_)));
    if (!CGRectIsNull(rectangleHole_)) addPolygon(path, convertFromDocumentSpace(polygonFromRect(rectangleHole_)));
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.5f));
}
