#pragma once

#include "engine/tools/KivPaintTool.h"

// The paint tool the brush preview paints with off-screen. Never shown in the
// tool bar and never activated by the user; it asks nothing of the active
// layer, and the preview switches its hard edges on or off before it paints.
class KivBrushPreviewTool : public KivPaintTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::BrushPreview); }
    qint64 toolpack() const override { return 1; }
    std::optional<QString> iconName() const override { return std::nullopt; }
    std::optional<QString> cursorName() const override { return std::nullopt; }
    std::optional<QString> controllerName() const override { return std::nullopt; }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool isBrushPreviewTool() const override { return true; }

    bool forceHardEdge() const { return forceHardEdge_; }
    void setForceHardEdge(bool force) { forceHardEdge_ = force; }
    bool hardEdge() const override { return forceHardEdge_; }

protected:
    friend class KivPresetItem;
    KivBrushPreviewTool() = default;

private:
    bool forceHardEdge_ = false;
};
