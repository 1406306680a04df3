#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The fill tool's panel: opacity and Lock Transparency, and Cancel and Done
// for the pending fill.
class MVFillToolController : public MVToolOptionsController {
public:
    MVFillToolController() = default;

protected:
    QWidget* loadView() override;
};
