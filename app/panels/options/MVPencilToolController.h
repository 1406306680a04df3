#pragma once

#include "app/panels/options/MVPaintToolController.h"

// The pencil tool's panel: the paint panel under the pencil's own controller name.
class MVPencilToolController : public MVPaintToolController {
public:
    MVPencilToolController() = default;
};
