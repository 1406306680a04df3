/*
 * Shows the slot's pattern through the base class and decides which changed items call for a new
 * thumbnail.
 */
#include "app/panels/options/MVToolbarPatternButton.h"

#include "engine/brush/KivStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/tools/KivTool.h"

MVToolbarPatternButton::MVToolbarPatternButton(QWidget* parent) : MVToolbarPresetButton(parent) {
    setObjectName(QStringLiteral("MVToolbarPatternButton"));
    setToolTip(QStringLiteral("Pattern"));
    setUpdatesOnResize(true);
    // Set once here, as the background depends on neither the item nor the button's size.
    setCheckerboardBackground();
}

bool MVToolbarPatternButton::shouldUpdateForChange(const QVariantMap& change) const {
    // A change that carries no item gives null, which fails each cast and causes no update.
    const auto item = changedItem(change);
    return std::dynamic_pointer_cast<KivBrushPresetItem>(item) || std::dynamic_pointer_cast<KivPatternPresetItem>(item) ||
           std::dynamic_pointer_cast<KivStamp>(item) || std::dynamic_pointer_cast<KivTool>(item);
}
