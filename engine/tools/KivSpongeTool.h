/*
 * Declares a freehand tool whose fixed answers pick the sponge drawable and switch off colour and
 * the auxiliary stamp. Its own state is in the properties that buildProperties() adds, and
 * updateParametersOfDrawable() carries the mode from there to the drawable.
 */
#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Takes colour out of the layer or puts it in under the brush: its "mode"
// desaturates, saturates, devibrances or vibrances (1 to 4).
class KivSpongeTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // Must match the type number registered in itemClass().
    qint64 type() const override { return static_cast<qint64>(KivToolType::Sponge); }
    qint64 toolpack() const override { return 14; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolSponge"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSmudgeCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVDodgeBurnToolController"); }
    // Paint, where the sharpen and smudge tools use Processing.
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Paint); }
    QString drawableClass() const override { return QStringLiteral("KivSpongeDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return false; }
    bool allowsAuxStamp() const override { return false; }
    void updateParametersOfDrawable(KivToolDrawable& drawable) override;

protected:
    friend class KivPresetItem;
    // Kept from outside callers; KivPresetItem::make creates the tool as a friend.
    KivSpongeTool() = default;
    void buildProperties() override;
};
