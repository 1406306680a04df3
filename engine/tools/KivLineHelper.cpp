/*
 * Keeps one list of document points and strokes it as a single connected path. Conversion to view
 * space happens at drawing time, so the stored points stay valid when the canvas is zoomed or
 * scrolled.
 */
#include "engine/tools/KivLineHelper.h"

#include "engine/tools/KivImageHelper.h"

#include <QPainterPath>

#include <algorithm>

void KivLineHelper::addPoint(CGPoint point) {
    points_.push_back(point);
    redraw();
}

void KivLineHelper::addPoint(CGPoint point, std::size_t index) {
    // The clamp keeps the iterator in range: index 9 in a list of 3 points becomes 3, which is the
    // end.
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(std::min(index, points_.size())), point);
    redraw();
}

void KivLineHelper::removeLastPoint() {
    if (points_.empty()) return;
    points_.pop_back();
    redraw();
}

void KivLineHelper::moveLastPointTo(CGPoint point) {
    if (points_.empty()) return;
    points_.back() = point;
    redraw();
}

void KivLineHelper::movePointAtIndex(std::size_t index, CGPoint point) {
    if (index >= points_.size()) return;
    points_[index] = point;
    redraw();
}

void KivLineHelper::setPointsFromArray(std::vector<CGPoint> points) {
    points_ = std::move(points);
    redraw();
}

float KivLineHelper::lineLength() const {
    float length = 0.0f;
    for (std::size_t i = 1; i < points_.size(); ++i)
        length += static_cast<float>(KivImageHelper::touchDistance(points_[i], points_[i - 1]));
    // For (0,0), (3,0), (3,4) the open length is 3 + 4 = 7 and the closed one 12. With two points
    // the closing segment would count the same stretch twice.
    if (closeLine() && points_.size() > 2)
        length += static_cast<float>(KivImageHelper::touchDistance(points_.front(), points_.back()));
    return length;
}

void KivLineHelper::drawHelperWithRect(QPainter& painter, CGRect rect) {
    (void)rect;
    if (points_.empty()) return;
    const auto view = convertFromDocumentSpace(points_);
    QPainterPath path;
    path.moveTo(view.front().x, view.front().y);
    for (const CGPoint& point : view) path.lineTo(point.x, point.y);
    if (closeLine()) path.closeSubpath();
    strokeOutline(painter, path);
}
