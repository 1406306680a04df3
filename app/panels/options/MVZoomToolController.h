#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The panel of the zoom and pan tools: zoom to 100 %, to fit and to print
// size, actions both tools declare.
class MVZoomToolController : public MVToolOptionsController {
public:
    MVZoomToolController() = default;

protected:
    QWidget* loadView() override;
};
