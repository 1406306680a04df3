#pragma once

#include "engine/tools/KivNavigationTool.h"

// Turns the canvas about the point where the drag began by a horizontal drag.
// A double tap on its button and its panel turn it back upright.
class KivRotateTool : public KivNavigationTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Rotate); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolRotate"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPanIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVRotateToolController"); }

    void resetRotation();

protected:
    friend class KivPresetItem;
    KivRotateTool() = default;
    QStringList actionNames() const override;
    void moveCanvas(KivCanvas& canvas, const KivEvent& event) override;
    void doubleTapCanvas(KivCanvas& canvas) override;
};
