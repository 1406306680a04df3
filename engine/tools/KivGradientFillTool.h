#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

class KivDotHelper;
class KivGradientItem;
class KivLineHelper;

// Paints the tool's gradient across the active layer along a line drawn on
// the canvas: from where the touch lands to where it lifts, or, after a tap
// that marks the start, to where the next touch is dragged. A line and two
// dots show it while it is drawn, with a live preview when "Preview" is on;
// the lift commits it as one undo step titled with the tool's name and Escape
// drops it. Both ends snap through the events' snapped locations.
class KivGradientFillTool : public KivTool {
public:
    enum KeyCode : int { CancelKey = 53 };
    static constexpr int NoModifierKeyCommand = 4;

    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::GradientFill); }
    qint64 toolpack() const override { return 7; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolGradient"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPaintIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVGradientFillToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Fill); }
    QString drawableClass() const override { return QStringLiteral("KivGradientDrawable"); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Raster); }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool needsGradient() const override { return true; }
    bool needsPattern() const override { return false; }
    bool snapToDynamicGuides() const override { return true; }
    bool fingerAllowedInPencilOnlyMode() const override { return false; }

    void activate() override;
    void deactivate() override;

    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override { mouseMoveOrDragWithEvent(event); }
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override { mouseMoveOrDragWithEvent(event); }
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

    QVariantList keyCommands() const override;
    bool keyDown(int key) override;
    void propertyChanged(const std::optional<QString>& key) override;
    void objectChanged(const QString& name) override;
    void childObjectOrPropertyChanged() override;

    const std::shared_ptr<KivLineHelper>& lineHelper() const { return lineHelper_; }
    const std::shared_ptr<KivDotHelper>& startDotHelper() const { return startDotHelper_; }
    const std::shared_ptr<KivDotHelper>& endDotHelper() const { return endDotHelper_; }

protected:
    friend class KivPresetItem;
    KivGradientFillTool() = default;
    void buildProperties() override;

private:
    void mouseMoveOrDragWithEvent(const std::shared_ptr<KivEvent>& event);
    // Copies the settings and the line's ends into the drawable and refreshes
    // it; with `withGradient` the gradient too.
    void updateParametersOfDrawable(bool withGradient);
    // Commits the gradient along the line as one undo step.
    void apply();
    // Removes the line and dots and turns the preview off.
    void finish();
    void removeHelpersIfExist();
    // The tool's gradient object when the drawable can draw it, else the
    // installed default gradient, else black to white.
    std::shared_ptr<KivGradientItem> currentGradient() const;

    std::shared_ptr<KivLineHelper> lineHelper_;
    std::shared_ptr<KivDotHelper> startDotHelper_;
    std::shared_ptr<KivDotHelper> endDotHelper_;
};
