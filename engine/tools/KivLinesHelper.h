#pragma once

#include "engine/tools/KivCGViewHelper.h"

#include "platform/CGPoint.h"

#include <cstddef>
#include <utility>
#include <vector>

// Separate segments over the document (the edges of a crop box), in document
// space. Every change redraws them; an index that does not exist changes nothing.
class KivLinesHelper : public KivCGViewHelper {
public:
    using Segment = std::pair<CGPoint, CGPoint>;

    void addLinePoints(CGPoint p1, CGPoint p2);
    // Inserts before the index; an index past the end appends.
    void addLinePoints(CGPoint p1, CGPoint p2, std::size_t index);
    void moveLinePointsAtIndex(std::size_t index, CGPoint p1, CGPoint p2);
    // The number of segments.
    std::size_t numberOfPoints() const { return linePoints_.size(); }
    const std::vector<Segment>& linePoints() const { return linePoints_; }
    void setLinePoints(std::vector<Segment> segments);

    void drawHelperWithRect(QPainter& painter, CGRect rect) override;

private:
    std::vector<Segment> linePoints_;
};
