/*
 * Registers the healing variant of the clone tool as a preset item class linked to the clone
 * tool's own, and asks for the alert that explains how to pick a source.
 */
#include "engine/tools/KivHealTool.h"

#include "engine/properties/KivRequests.h"

const KivToolClass& KivHealTool::itemClass() {
    // Built on the first call, so the clone tool's class it points to exists by then.
    static const KivToolClass c(
        QStringLiteral("KivHealTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivHealTool>()); },
        &KivCloneTool::itemClass(), static_cast<qint64>(KivToolType::Heal), QStringLiteral("heal"));
    return c;
}

void KivHealTool::showSourceAlert(KivTouchType touchType) {
    KivRequestShowAlert(QStringLiteral("Select Heal Source"),
                        QStringLiteral("First you have to %1 on the area you want to heal (clone) the pixels from. You "
                                       "can use pixels from current layer, or from any other layer.")
                            .arg(touchType == KivTouchType::Direct ? QStringLiteral("tap-and-hold")
                                                                   : desktopSourceGesture()));
}
