#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The canvas rotation tool's panel: a button turning the canvas upright.
class MVRotateToolController : public MVToolOptionsController {
public:
    MVRotateToolController() = default;

protected:
    QWidget* loadView() override;
};
