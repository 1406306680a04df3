/*
 * Fills an empty slot with the default brush while showing it, then draws the brush through the
 * base class's thumbnail.
 */
#include "app/panels/options/MVToolbarBrushButton.h"

#include "engine/brush/KivStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivTool.h"

MVToolbarBrushButton::MVToolbarBrushButton(QWidget* parent) : MVToolbarPresetButton(parent) {
    setObjectName(QStringLiteral("MVToolbarBrushButton"));
    setToolTip(QStringLiteral("Brush"));
}

void MVToolbarBrushButton::showItem(const std::shared_ptr<KivPresetItem>& item) {
    auto brush = item;
    if (!brush) {
        brush = KivBrushPresetItem::defaultBrush();
        // Stored as well as shown, so that a click finds a brush in the slot to edit.
        // `objectName()` is the bound slot's name here, not the QObject name set in the
        // constructor.
        properties()->setObject(brush, objectName());
    }
    showThumbnail(brush);
}

bool MVToolbarBrushButton::shouldUpdateForChange(const QVariantMap& change) const {
    const auto item = changedItem(change);
    return std::dynamic_pointer_cast<KivBrushPresetItem>(item) || std::dynamic_pointer_cast<KivStamp>(item) ||
           std::dynamic_pointer_cast<KivTool>(item);
}
