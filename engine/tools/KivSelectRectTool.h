#pragma once

#include "engine/tools/KivSelectShapeTool.h"

class KivRectangleHelper;

// Selects the box dragged on the canvas, combined with the selection by the
// tool's combine mode (undo step "Select Rectangle").
class KivSelectRectTool : public KivSelectShapeTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::SelectRect); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolSelection"); }


protected:
    friend class KivPresetItem;
    KivSelectRectTool() = default;
    void updateShapeHelpers() override;
    void finalizeShape() override;
    void removeHelpersIfExist() override;

private:
    std::shared_ptr<KivRectangleHelper> rectangleHelper_;
};
