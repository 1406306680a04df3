/*
 * Outlines a rectangle held in one of two coordinate spaces. Each setter stores its bounds,
 * switches the space and redraws, leaving the other rectangle stored.
 */
#include "engine/tools/KivRectangleHelper.h"

#include <QPainterPath>

void KivRectangleHelper::setRectangleBounds(CGRect bounds) {
    rectangleBounds_ = bounds;
    screenSpace_ = false;
    redraw();
}

void KivRectangleHelper::setRectangleBoundsInScreenSpace(CGRect bounds) {
    rectangleBoundsInScreenSpace_ = bounds;
    screenSpace_ = true;
    redraw();
}

void KivRectangleHelper::drawHelperWithRect(QPainter& painter, CGRect rect) {
    (void)rect;
    const CGRect bounds = screenSpace_ ? rectangleBoundsInScreenSpace_ : rectangleBounds_;
    if (bounds.size.width == 0.0 || bounds.size.height == 0.0) return;
    const auto corners = polygonFromRect(bounds);
    QPainterPath path;
    // Document corners are converted one by one, so the outline can follow a turned canvas.
    addPolygon(path, screenSpace_ ? corners : convertFromDocumentSpace(corners));
    strokeOutline(painter, path);
}
