#pragma once

#include "engine/tools/KivSelectShapeTool.h"

class KivEllipseHelper;
class KivRectangleHelper;

// Selects the ellipse inscribed in the box dragged on the canvas, with soft or
// hard edges ("hardEdges"; undo step "Select Ellipse").
class KivSelectEllipseTool : public KivSelectShapeTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static const QString HardEdgesKey;  // "hardEdges"

    qint64 type() const override { return static_cast<qint64>(KivToolType::SelectEllipse); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolEllipseSelection"); }
    std::optional<QString> controllerName() const override {
        return QStringLiteral("MVSelectEllipseToolController");
    }


protected:
    friend class KivPresetItem;
    KivSelectEllipseTool() = default;
    void buildProperties() override;
    void updateShapeHelpers() override;
    void finalizeShape() override;
    void removeHelpersIfExist() override;

private:
    std::shared_ptr<KivEllipseHelper> ellipseHelper_;
    std::shared_ptr<KivRectangleHelper> rectangleHelper_;
};
