/*
 * Sets up one preset cell for the property named blending and hands it to the settings page as its
 * row.
 */
#include "app/panels/layers/MVLayerBlendingSettingsController.h"

#include "app/panels/presets/MVBasicPresetCell.h"

MVLayerBlendingSettingsController::MVLayerBlendingSettingsController(QWidget* parent) : MVLayerSettingsPage(parent) {
    blendingCell_ = new MVBasicPresetCell(QStringLiteral("Blending"));
    blendingCell_->setObjectName(QStringLiteral("blendingCell"));
    blendingCell_->setPropertyName(QStringLiteral("blending"));
    setRow(blendingCell_);
}
