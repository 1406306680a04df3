/*
 * Shows the slot's gradient through the base class's thumbnail and extends the refresh rule to the
 * colours the gradient is built from.
 */
#include "app/panels/options/MVToolbarGradientButton.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/tools/KivTool.h"

MVToolbarGradientButton::MVToolbarGradientButton(QWidget* parent) : MVToolbarPresetButton(parent) {
    setObjectName(QStringLiteral("MVToolbarGradientButton"));
    setToolTip(QStringLiteral("Gradient"));
    // The thumbnail is made for one button size, so a resize needs a new one.
    setUpdatesOnResize(true);
}

void MVToolbarGradientButton::showItem(const std::shared_ptr<KivPresetItem>& item) {
    setCheckerboardBackground();
    showThumbnail(item);
}

bool MVToolbarGradientButton::shouldUpdateForChange(const QVariantMap& change) const {
    const auto item = changedItem(change);
    if (std::dynamic_pointer_cast<KivGradientPresetItem>(item) || std::dynamic_pointer_cast<KivTool>(item)) return true;
    // The slot is read at this moment, so a colour counts only for the gradient held now; an empty
    // slot gives false.
    const auto shown = std::dynamic_pointer_cast<KivGradientPresetItem>(slotItem());
    return shown && std::dynamic_pointer_cast<KivColorPresetItem>(item) && shown->hasColorStopForColorItem(*item);
}
