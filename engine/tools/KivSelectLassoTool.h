#pragma once

#include "engine/tools/KivSelectTool.h"

class KivLineHelper;
class KivProperties;

// Selects the inside of one freehand stroke, closed back to its start, with
// hard or anti-aliased edges ("hardEdges") feathered by "blurRadius" (undo step
// "Lasso"). "closedLine" only draws the outline closed while the finger moves.
// A stroke of fewer than three points selects nothing; a tap deselects.
class KivSelectLassoTool : public KivSelectTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static const QString ClosedLineKey;  // "closedLine"
    static const QString HardEdgesKey;   // "hardEdges"
    static const QString BlurRadiusKey;  // "blurRadius"

    qint64 type() const override { return static_cast<qint64>(KivToolType::SelectLasso); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolSelectLasso"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSelectLassoCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVSelectLassoToolController"); }
    bool fingerAllowedInPencilOnlyMode() const override { return false; }

    // Drops an unfinished outline without selecting.
    void deactivate() override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

    // The outline being drawn; null between strokes.
    const std::shared_ptr<KivLineHelper>& lineHelper() const { return lineHelper_; }
    // Adds "hardEdges" and "blurRadius" (pixels, one decimal, on the blur-radius curve).
    static void addEdgeOptions(KivProperties& properties);

protected:
    friend class KivPresetItem;
    KivSelectLassoTool() = default;
    void buildProperties() override;

private:
    void removeHelpersIfExist();

    std::shared_ptr<KivLineHelper> lineHelper_;
};
