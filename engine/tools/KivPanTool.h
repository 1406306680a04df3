#pragma once

#include "engine/tools/KivNavigationTool.h"

// Drags the canvas: every sample moves the view by the sample's own step on the
// screen. A double tap on its button fits the document to the screen; its
// panel zooms to 100 %, to fit and to print size. The space bar takes it up
// for a moment.
class KivPanTool : public KivNavigationTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Pan); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolPan"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPanIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVZoomToolController"); }
    std::optional<QString> auxShortcut() const override { return QStringLiteral(" "); }
    std::int64_t auxModifierShortcut() const override { return 4; }

    void zoomTo100Percent();
    void zoomToFit();
    void zoomToPrintSize();

protected:
    friend class KivPresetItem;
    KivPanTool() = default;
    QStringList actionNames() const override;
    void moveCanvas(KivCanvas& canvas, const KivEvent& event) override;
    void doubleTapCanvas(KivCanvas& canvas) override;
};
