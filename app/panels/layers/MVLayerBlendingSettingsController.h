#pragma once

#include "app/panels/layers/MVLayerSettingsPage.h"

class MVBasicPresetCell;

// The settings bar's blending row: the blend mode of the current layer's fill
// effect, chosen from the option list pushed on the panel's stack.
class MVLayerBlendingSettingsController : public MVLayerSettingsPage {
public:
    explicit MVLayerBlendingSettingsController(QWidget* parent = nullptr);
    MVBasicPresetCell* blendingCell() const { return blendingCell_; }

private:
    MVBasicPresetCell* blendingCell_ = nullptr;
};
