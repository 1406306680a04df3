#pragma once

#include "app/panels/layers/MVLayerSettingsPage.h"

class MVSliderNumerWideTableViewCell;

// The settings bar's opacity row: a slider and a field on the current layer's opacity.
class MVLayerOpacitySettingsController : public MVLayerSettingsPage {
public:
    explicit MVLayerOpacitySettingsController(QWidget* parent = nullptr);
    MVSliderNumerWideTableViewCell* opacityCell() const { return opacityCell_; }

private:
    MVSliderNumerWideTableViewCell* opacityCell_ = nullptr;
};
