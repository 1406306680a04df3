#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

// The tool in place while a modal feature runs (resizing, printing, the grid,
// the selection changes): it ignores every touch, shows no drawable and keeps
// the document from saving. The document activates it when a feature starts
// and gives the previous tool back when the feature ends.
class KivFeatureTool : public KivTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Feature); }
    qint64 toolpack() const override { return 1; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    bool saveAllowedWhenActive() const override { return false; }
    bool hideIOSViewBackgroundWhenEditing() const override { return true; }

protected:
    friend class KivPresetItem;
    KivFeatureTool() = default;
};
