#pragma once

#include "app/panels/options/MVPaintToolController.h"

// The blur and sharpen tools' panel: the brush tip's size, with its preview,
// and the tool's strength, bound by name, which shows no preview.
class MVBlurToolController : public MVPaintToolController {
public:
    MVBlurToolController() = default;

protected:
    QWidget* loadView() override;
};
