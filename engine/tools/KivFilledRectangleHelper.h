#pragma once

#include "engine/tools/KivCGViewHelper.h"

#include "platform/CGRect.h"

// A dark area with a clear hole (the surround of a crop box), in document
// space: the bounds are darkened with black at 0.5 except inside the hole. The
// null rectangle as hole means no hole.
class KivFilledRectangleHelper : public KivCGViewHelper {
public:
    CGRect rectangleBounds() const { return rectangleBounds_; }
    void setRectangleBounds(CGRect bounds);
    CGRect rectangleHole() const { return rectangleHole_; }
    void setRectangleHole(CGRect hole);

    void drawHelperWithRect(QPainter& painter, CGRect rect) override;

private:
    CGRect rectangleBounds_ = CGRectZero;
    CGRect rectangleHole_ = CGRectNull;
};
