#pragma once

#include "app/panels/options/MVSelectShapeToolController.h"

// The ellipse selection's panel: the rectangle's, and Hard Edges.
class MVSelectEllipseToolController : public MVSelectShapeToolController {
public:
    MVSelectEllipseToolController() = default;

protected:
    void addShapeOptions(MVToolOptionsStrip& strip) override;
};
