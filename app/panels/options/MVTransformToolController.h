#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The transform tool's panel, for now only its two commands: Done applies the
// pending transform and Cancel drops it, as Return and Escape do.
class MVTransformToolController : public MVToolOptionsController {
public:
    MVTransformToolController() = default;

protected:
    QWidget* loadView() override;
};
