#pragma once

#include "engine/tools/KivCGViewHelper.h"

#include "platform/CGPoint.h"

#include <cstddef>
#include <vector>

// A polyline over the document (a shape outline, a polygon's sides, a symmetry
// axis); its points are in document space. Every change redraws it. Asking for
// a point that does not exist changes nothing.
class KivLineHelper : public KivCGViewHelper {
public:
    void addPoint(CGPoint point);
    // Inserts before the index; an index past the end appends.
    void addPoint(CGPoint point, std::size_t index);
    void removeLastPoint();
    void moveLastPointTo(CGPoint point);
    void movePointAtIndex(std::size_t index, CGPoint point);
    void setPointsFromArray(std::vector<CGPoint> points);
    void setPoints(std::vector<CGPoint> points) { setPointsFromArray(std::move(points)); }
    std::size_t numberOfPoints() const { return points_.size(); }
    CGPoint pointAtIndex(std::size_t index) const { return points_.at(index); }
    // (0, 0) when there are no points.
    CGPoint lastPoint() const { return points_.empty() ? CGPointZero : points_.back(); }
    const std::vector<CGPoint>& points() const { return points_; }
    // The length in document pixels, segment by segment, with the closing
    // segment when the line is closed and has more than two points.
    float lineLength() const;

    void drawHelperWithRect(QPainter& painter, CGRect rect) override;

private:
    std::vector<CGPoint> points_;
};
