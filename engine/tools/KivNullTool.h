/*
 * Fills the tool slot with fixed answers and no state of its own, leaving event handling to the
 * base class.
 */
#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

// A tool that does nothing: it ignores every touch and lets the document save.
class KivNullTool : public KivTool {
public:
    // The returned reference stays valid for the whole run, since the object behind it is a
    // function-local static.
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Null); }
    qint64 toolpack() const override { return 1; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    // The operation tool answers false here, which is the main difference between these two
    // otherwise similar tools.
    bool saveAllowedWhenActive() const override { return true; }
    bool hideIOSViewBackgroundWhenEditing() const override { return false; }
    void activate() override { KivTool::activate(); }
    void deactivate() override { KivTool::deactivate(); }

protected:
    friend class KivPresetItem;
    // Protected, with KivPresetItem as friend, so instances come from KivPresetItem::make.
    KivNullTool() = default;
};
