#pragma once

#include "app/panels/options/MVPaintToolController.h"

// The eraser tool's panel: the paint panel under the eraser's own controller name.
class MVEraserToolController : public MVPaintToolController {
public:
    MVEraserToolController() = default;
};
