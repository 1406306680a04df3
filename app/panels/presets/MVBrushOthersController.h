#pragma once

#include "app/panels/presets/MVBrushPageController.h"

// The brush editor's page of the wet paint, autoset and smudging parameters,
// and the base of the jitter and dynamics pages, which bring rows of their
// own and an enabling switch in their first section.
class MVBrushOthersController : public MVBrushPageController {
public:
    explicit MVBrushOthersController(QWidget* parent = nullptr);

protected:
    // For the pages that lay out their own rows.
    struct NoRows {};
    MVBrushOthersController(NoRows, QWidget* parent) : MVBrushPageController(parent) {}
};
