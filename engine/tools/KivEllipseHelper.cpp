/*
 * Outlines an ellipse from a rectangle in document space: the points are worked out anew at each
 * draw, converted from document space and stroked.
 */
#include "engine/tools/KivEllipseHelper.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

void KivEllipseHelper::setEllipseBounds(CGRect bounds) {
    ellipseBounds_ = bounds;
    redraw();
}

std::vector<CGPoint> KivEllipseHelper::ellipsePoints() const {
    const double w = ellipseBounds_.size.width, h = ellipseBounds_.size.height;
    if (w == 0.0 || h == 0.0) return {};
    const double cx = ellipseBounds_.origin.x + w / 2, cy = ellipseBounds_.origin.y + h / 2;
    const double step = std::numbers::pi / 180.0;
    std::vector<CGPoint> points;
    // The minus before the sine sends the walk toward smaller y first: bounds at (0, 0) sized 20
    // by 10 give (20, 5), then about (10, 0) after a quarter turn.
    for (double angle = 0.0; angle < 2.0 * std::numbers::pi; angle += step)
        points.push_back(CGPoint{cx + (w / 2) * std::cos(angle), cy - (h / 2) * std::sin(angle)});
    return points;
}

void KivEllipseHelper::drawHelperWithRect(QPainter& painter, CGRect rect) {
    (void)rect;
    const auto points = ellipsePoints();
    if (points.empty()) return;
    QPainterPath path;
    addPolygon(path, convertFromDocumentSpace(points));
    strokeOutline(painter, path);
}
