#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The magic wand's panel: combine mode, tolerance, the sampled layers,
// Contiguous and the edge.
class MVSelectMagicWandToolController : public MVToolOptionsController {
public:
    MVSelectMagicWandToolController() = default;

protected:
    QWidget* loadView() override;
};
