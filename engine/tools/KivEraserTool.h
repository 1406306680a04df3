#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Removes paint with the brush; on a layer whose transparency is locked it
// recolours instead. Its "Hard Edges" switch gives dabs on whole pixels. Its
// colour may be kept apart from the other tools' colour.
class KivEraserTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Eraser); }
    qint64 toolpack() const override { return 4; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolEraser"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolEraserCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVEraserToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Paint); }
    QString drawableClass() const override { return QStringLiteral("KivEraserDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }
    bool hardEdge() const override;
    bool symmetryAllowed() const override { return true; }
    bool allowPredicting() const override { return true; }
    bool separatedColor() const override { return true; }
    void setBrush(const std::shared_ptr<KivPresetItem>& brush) override;

protected:
    friend class KivPresetItem;
    KivEraserTool() = default;
    void buildProperties() override;
};
