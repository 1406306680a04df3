#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Smears the layer under the brush without adding colour: the wet paint
// drawable in smudge-only mode. One jitter copy per dab, and one-pixel spacing
// when the brush asks for smudging without spacing. The brush's autoset flow
// becomes the tool's when a brush is chosen.
class KivSmudgeTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Smudge); }
    qint64 toolpack() const override { return 5; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolSmudge"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSmudgeCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVSmudgeToolController"); }
    QString defaultBuiltinBrushGroupName() const override { return QStringLiteral("Smudge"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Processing); }
    QString drawableClass() const override { return QStringLiteral("KivWetPaintDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return false; }
    bool allowsAuxStamp() const override { return false; }
    bool allowWetness() const override { return true; }
    bool allowCoalescing() const override { return false; }
    bool forceSingleJitterCount() const override { return true; }
    // The brush's "smudgeWithoutSpacing".
    bool forceSinglePixelSpacing() const override;
    void setBrush(const std::shared_ptr<KivPresetItem>& brush) override;
    void updateParametersOfDrawable(KivToolDrawable& drawable) override;

protected:
    friend class KivPresetItem;
    KivSmudgeTool() = default;
    void buildProperties() override;
};
