#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Paints with the brush in the tool's colour, at the tool's opacity and flow,
// blended over the layer by the tool's blend mode. Mirrored strokes and
// predicted samples are allowed. The brush's autoset flow, opacity and blend
// mode become the tool's when a brush is chosen.
class KivPaintTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Paint); }
    qint64 toolpack() const override { return 3; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolPaint"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPaintCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVPaintToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Paint); }
    QString drawableClass() const override { return QStringLiteral("KivPaintDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }
    QString defaultBuiltinBrushGroupName() const override { return QStringLiteral("Sketching"); }
    bool symmetryAllowed() const override { return true; }
    bool allowPredicting() const override { return true; }
    void setBrush(const std::shared_ptr<KivPresetItem>& brush) override;

protected:
    friend class KivPresetItem;
    KivPaintTool() = default;
    void buildProperties() override;
};
