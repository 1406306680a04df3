#pragma once

#include "engine/tools/KivCGViewHelper.h"

#include "platform/CGRect.h"

// A rectangle outline over the canvas, given in document space or in canvas
// view space (whichever setter ran last is drawn). A rectangle of zero width or
// height is not drawn; a negative size still gives its outline.
class KivRectangleHelper : public KivCGViewHelper {
public:
    CGRect rectangleBounds() const { return rectangleBounds_; }
    void setRectangleBounds(CGRect bounds);
    CGRect rectangleBoundsInScreenSpace() const { return rectangleBoundsInScreenSpace_; }
    void setRectangleBoundsInScreenSpace(CGRect bounds);
    bool screenSpace() const { return screenSpace_; }

    void drawHelperWithRect(QPainter& painter, CGRect rect) override;

private:
    CGRect rectangleBounds_ = CGRectZero;
    CGRect rectangleBoundsInScreenSpace_ = CGRectZero;
    bool screenSpace_ = false;
};
