#pragma once

#include "app/panels/options/MVPaintToolController.h"

// The dodge, burn and sponge tools' panel: the brush tip's size and the tool's
// flow, bound by name, shown as the strength of the tonal change; its
// preview is captioned "Strength: n %".
class MVDodgeBurnToolController : public MVPaintToolController {
public:
    MVDodgeBurnToolController() = default;

    QString secondSliderCaption(const QString& key, float value) const override;

protected:
    QWidget* loadView() override;
};
