/*
 * Answers the tool queries with constants that ask for no drawable, brush or colour, so it can be
 * active whatever layer is selected.
 */
#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

// The tool in place while an operation runs: it ignores every touch and keeps
// the document from saving.
class KivOperationTool : public KivTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Operation); }
    qint64 toolpack() const override { return 1; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    // This blocks saving for as long as the tool is active, so another tool must take its place
    // before a save is allowed.
    bool saveAllowedWhenActive() const override { return false; }

protected:
    friend class KivPresetItem;
    KivOperationTool() = default;
};
