#pragma once

#include "engine/tools/KivCGViewHelper.h"

#include "platform/CGRect.h"

#include <vector>

// An ellipse outline over the document, inscribed in bounds given in document
// space, drawn as a polygon of 361 points (one a degree, from angle 0).
class KivEllipseHelper : public KivCGViewHelper {
public:
    CGRect ellipseBounds() const { return ellipseBounds_; }
    void setEllipseBounds(CGRect bounds);
    // The polygon's points in document space; none for a bounds of zero width or height.
    std::vector<CGPoint> ellipsePoints() const;

    void drawHelperWithRect(QPainter& painter, CGRect rect) override;

private:
    CGRect ellipseBounds_ = CGRectZero;
};
