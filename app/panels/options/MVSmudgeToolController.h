#pragma once

#include "app/panels/options/MVPaintToolController.h"

// The smudge tool's panel: the paint panel under the smudge's own controller name.
class MVSmudgeToolController : public MVPaintToolController {
public:
    MVSmudgeToolController() = default;
};
