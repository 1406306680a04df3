#pragma once

#include "app/panels/options/MVPaintToolController.h"

// The clone and heal tools' panel: the brush tip's size and the tool's
// opacity, bound by name, whose preview is captioned "Opacity: n %".
class MVCloneToolController : public MVPaintToolController {
public:
    MVCloneToolController() = default;

protected:
    QWidget* loadView() override;
};
