#pragma once

#include "engine/tools/KivCloneTool.h"

// The clone tool whose strokes blend into their surroundings: at the end of a
// stroke, behind a progress alert, the drawable heals the copied pixels before
// the commit, and the healed source is replaced by the snapshot again.
class KivHealTool : public KivCloneTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Heal); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolHeal"); }
    QString drawableClass() const override { return QStringLiteral("KivHealDrawable"); }
    bool reloadSourceAfterBlit() const override { return true; }
    bool showProcessingPopup() const override { return true; }
    QString sourceName() const override { return QStringLiteral("Heal"); }
    void showSourceAlert(KivTouchType touchType) override;

protected:
    friend class KivPresetItem;
    KivHealTool() = default;
};
