/*
 * Keeps pairs of document points and strokes them all as one path, converting each pair to view
 * space only while drawing.
 */
#include "engine/tools/KivLinesHelper.h"

#include <QPainterPath>

#include <algorithm>

void KivLinesHelper::addLinePoints(CGPoint p1, CGPoint p2) {
    linePoints_.emplace_back(p1, p2);
    redraw();
}

void KivLinesHelper::addLinePoints(CGPoint p1, CGPoint p2, std::size_t index) {
    // The index is limited to the size, because inserting beyond the end iterator is undefined.
    linePoints_.insert(linePoints_.begin() + static_cast<std::ptrdiff_t>(std::min(index, linePoints_.size())),
                       Segment{p1, p2});
    redraw();
}

void KivLinesHelper::moveLinePointsAtIndex(std::size_t index, CGPoint p1, CGPoint p2) {
    if (index >= linePoints_.size()) return;
    linePoints_[index] = Segment{p1, p2};
    redraw();
}

void KivLinesHelper::setLinePoints(std::vector<Segment> segments) {
    linePoints_ = std::move(segments);
    redraw();
}

void KivLinesHelper::drawHelperWithRect(QPainter& painter, CGRect rect) {
    (void)rect;
    if (linePoints_.empty()) return;
    QPainterPath path;
    for (const auto& [p1, p2] : linePoints_) {
        const auto view = convertFromDocumentSpace({p1, p2});
        // The moveTo starts a new subpath for each pair; without it the end of one segment would
        // be joined to the start of the next.
        path.moveTo(view[0].x, view[0].y);
        path.lineTo(view[1].x, view[1].y);
    }
    strokeOutline(painter, path);
}
