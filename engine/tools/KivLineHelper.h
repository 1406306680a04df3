#pragma once

#include "engine/tools/KivHelper.h"

#include "platform/CGPoint.h"

#include <cstddef>
#include <memory>
#include <vector>

// A polyline shown over the document (a shape outline, a symmetry axis): its
// points are in document space. It is never grabbed by a touch. It keeps its
// points and whether it is shown; drawing it is the canvas's, which does not
// draw helpers yet.
class KivLineHelper : public KivHelper {
public:
    void setCanvas(const std::shared_ptr<KivToolDocument>& canvas) override { canvas_ = canvas; }
    std::shared_ptr<KivToolDocument> canvas() const { return canvas_.lock(); }
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool isVisible() const { return visible_; }

    void addPoint(CGPoint point) { points_.push_back(point); }
    // Moving the last point or a point that does not exist does nothing.
    void moveLastPointTo(CGPoint point);
    void movePointAtIndex(std::size_t index, CGPoint point);
    CGPoint pointAtIndex(std::size_t index) const { return points_.at(index); }
    const std::vector<CGPoint>& points() const { return points_; }
    void setPointsFromArray(std::vector<CGPoint> points) { points_ = std::move(points); }
    // The length of the polyline, summed segment by segment.
    float lineLength() const;

private:
    std::weak_ptr<KivToolDocument> canvas_;
    bool visible_ = false;
    std::vector<CGPoint> points_;
};
