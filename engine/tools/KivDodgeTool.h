/*
 * Specialises the freehand tool through fixed answers and two hooks. buildProperties() adds the
 * flow and tonal range settings, and updateParametersOfDrawable() later hands the range to the
 * stroke's drawable.
 */
#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Lightens the layer under the brush in the tonal range of its "mode"
// (1 shadows, 2 midtones, 3 highlights, 4 all).
class KivDodgeTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Dodge); }
    qint64 toolpack() const override { return 14; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolDodge"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSmudgeCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVDodgeBurnToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Paint); }
    // Must name the type that updateParametersOfDrawable() casts to, or the tonal range is not
    // passed on.
    QString drawableClass() const override { return QStringLiteral("KivDodgeBurnDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return false; }
    bool allowsAuxStamp() const override { return false; }
    void updateParametersOfDrawable(KivToolDrawable& drawable) override;

protected:
    // KivPresetItem::make, used by itemClass(), needs this to reach the protected constructor.
    friend class KivPresetItem;
    KivDodgeTool() = default;
    void buildProperties() override;
};
