#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The panel of the selection tools without one of their own: how the next
// shape combines with the selection.
class MVSelectToolController : public MVToolOptionsController {
public:
    MVSelectToolController() = default;

protected:
    QWidget* loadView() override;
};
