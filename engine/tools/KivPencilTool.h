#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Paints like the paint tool with hard edges: every dab lands on whole pixels
// without softening. It has an opacity and a blend mode but no flow.
class KivPencilTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Pencil); }
    qint64 toolpack() const override { return 3; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolPencil"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPaintIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVPencilToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Paint); }
    QString drawableClass() const override { return QStringLiteral("KivPaintDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }
    bool hardEdge() const override { return true; }
    bool symmetryAllowed() const override { return true; }
    bool allowPredicting() const override { return true; }
    void setBrush(const std::shared_ptr<KivPresetItem>& brush) override;

protected:
    friend class KivPresetItem;
    KivPencilTool() = default;
    void buildProperties() override;
};
