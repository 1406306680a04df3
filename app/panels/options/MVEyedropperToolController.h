#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The eyedropper's panel: which layers it samples, and a button adding the
// sampled colour to the colour library.
class MVEyedropperToolController : public MVToolOptionsController {
public:
    MVEyedropperToolController() = default;

protected:
    QWidget* loadView() override;
};
