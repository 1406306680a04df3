/*
 * Builds the page around a single row that edits the property keyed "opacity", and hands it to the
 * base page for display.
 */
#include "app/panels/layers/MVLayerOpacitySettingsController.h"

#include "app/controls/MVSliderNumerWideTableViewCell.h"

MVLayerOpacitySettingsController::MVLayerOpacitySettingsController(QWidget* parent) : MVLayerSettingsPage(parent) {
    opacityCell_ = new MVSliderNumerWideTableViewCell(QStringLiteral("Opacity"));
    opacityCell_->setObjectName(QStringLiteral("opacityCell"));
    opacityCell_->setPropertyName(QStringLiteral("opacity"));
    setRow(opacityCell_);
}
