#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The lasso's panel: combine mode, Closed Line, Hard Edges and the blur radius.
class MVSelectLassoToolController : public MVToolOptionsController {
public:
    MVSelectLassoToolController() = default;

protected:
    QWidget* loadView() override;
};
