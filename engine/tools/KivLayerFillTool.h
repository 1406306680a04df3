#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

// The modal whole-layer fills: activating shows a live preview of the fill on
// the canvas, every change of a setting redraws it, "Done" (Return) commits it
// as one undo step titled with the tool's name and "Cancel" (Escape) drops it;
// both return to the previous tool. Touches on the canvas do nothing.
class KivLayerFillTool : public KivTool {
public:
    enum KeyCode : int { DoneKey = 36, CancelKey = 53 };
    static constexpr int NoModifierKeyCommand = 4;

    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 toolpack() const override { return 1; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Fill); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Raster); }
    bool canActivate() const override { return true; }
    bool needsBrush() const override { return false; }
    bool hideIOSViewBackgroundWhenEditing() const override { return true; }
    bool saveAllowedWhenActive() const override { return false; }
    bool iOSFullscreen() const override { return true; }

    void activate() override;
    // Commits the preview with the tool's name as its title.
    void done() { doneWithUndoTitle(name()); }
    // Commits the preview as one undo step with the title, then the previous
    // tool becomes active; without a drawable only the latter.
    void doneWithUndoTitle(const QString& title);
    // Drops the preview: the previous tool becomes active.
    void cancel();

    QVariantList keyCommands() const override;
    bool keyDown(int key) override;
    void propertyChanged(const std::optional<QString>& key) override;

protected:
    KivLayerFillTool() = default;
    void buildProperties() override;
    // Copies the settings into the drawable and redraws the preview; with
    // `withObject` also the colour or pattern.
    virtual void updateParametersOfDrawable(bool withObject) = 0;
    // Whether a change of the property redraws the preview.
    virtual bool isPreviewedKey(const QString& key) const;
};
