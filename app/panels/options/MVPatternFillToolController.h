#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The pattern fill tool's panel: opacity, the pattern's scale and Lock
// Transparency, and Cancel and Done for the pending fill.
class MVPatternFillToolController : public MVToolOptionsController {
public:
    MVPatternFillToolController() = default;

protected:
    QWidget* loadView() override;
};
