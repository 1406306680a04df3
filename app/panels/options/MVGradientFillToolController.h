#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The gradient fill tool's panel: opacity, shape, repetition, Invert and
// Lock Transparency.
class MVGradientFillToolController : public MVToolOptionsController {
public:
    MVGradientFillToolController() = default;

protected:
    QWidget* loadView() override;
};
