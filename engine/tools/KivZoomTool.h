#pragma once

#include "engine/tools/KivNavigationTool.h"

// Zooms the canvas about the point where the drag began: dragging right
// zooms in, left zooms out. A double tap on its button shows 100 %; its panel
// zooms to 100 %, to fit and to print size. Command-space takes it up for a
// moment.
class KivZoomTool : public KivNavigationTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Zoom); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolZoom"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolZoomIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVZoomToolController"); }
    std::optional<QString> auxShortcut() const override { return QStringLiteral(" "); }
    std::int64_t auxModifierShortcut() const override { return 3; }

    void zoomTo100Percent();
    void zoomToFit();
    void zoomToPrintSize();

protected:
    friend class KivPresetItem;
    KivZoomTool() = default;
    QStringList actionNames() const override;
    void moveCanvas(KivCanvas& canvas, const KivEvent& event) override;
    void doubleTapCanvas(KivCanvas& canvas) override;
};
