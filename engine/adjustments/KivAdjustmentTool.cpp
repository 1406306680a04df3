/*
 * Keeps no edit state of its own: the panel name, the title and the preview switch all go through
 * the adjustment layer currently held by the shared KivAdjustmentEdit. With no edit running, the
 * getters give a fallback and the preview calls do nothing. Leaving the tool ends a running edit
 * as a cancel.
 */
#include "engine/adjustments/KivAdjustmentTool.h"

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/properties/KivClassRegistry.h"

const KivToolClass& KivAdjustmentTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivAdjustmentTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivAdjustmentTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Adjustment), QStringLiteral("adjustment"));
    return c;
}

void KivAdjustmentTool::registerClass() { KivClassRegistry::shared().registerClass(itemClass()); }

std::optional<QString> KivAdjustmentTool::controllerName() const {
    const auto& adjustment = KivAdjustmentEdit::shared().activeAdjustmentLayer();
    // An adjustment with an empty controller name, as the automatic ones have, is reported like no
    // edit at all.
    if (!adjustment || adjustment->controllerName().isEmpty()) return std::nullopt;
    return adjustment->controllerName();
}

void KivAdjustmentTool::deactivate() {
    // Another tool taking over puts the layer's values back.
    if (KivAdjustmentEdit::shared().isLayerAdjusting()) KivAdjustmentEdit::shared().cancelLayerAdjusting();
    KivTool::deactivate();
}

QString KivAdjustmentTool::adjustmentName() const {
    const auto& adjustment = KivAdjustmentEdit::shared().activeAdjustmentLayer();
    return adjustment ? adjustment->adjustmentName() : QStringLiteral("???");
}

void KivAdjustmentTool::showAdjustmentPreview() {
    if (const auto& adjustment = KivAdjustmentEdit::shared().activeAdjustmentLayer()) adjustment->switchPreview(true);
}

void KivAdjustmentTool::hideAdjustmentPreview() {
    if (const auto& adjustment = KivAdjustmentEdit::shared().activeAdjustmentLayer()) adjustment->switchPreview(false);
}
