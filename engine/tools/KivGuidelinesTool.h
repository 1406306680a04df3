#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

// Picks up the document's own guidelines and moves them: a touch within 20
// screen points of one selects it, a drag moves it along its own axis (no
// snapping) and records one undo step at the lift, leaving nothing selected; a
// tap leaves it selected for the options panel. A cancelled drag puts the
// guideline back. Another tool's activation deselects.
class KivGuidelinesTool : public KivTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Guidelines); }
    qint64 toolpack() const override { return 8; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolGuidelines"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolZoomIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVGuidelinesToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return true; }

    void deactivate() override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

protected:
    friend class KivPresetItem;
    KivGuidelinesTool() = default;

private:
    double startLocation_ = 0;
};
