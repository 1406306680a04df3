#pragma once

#include "engine/adjustments/KivBigDockEditTool.h"
#include "engine/tools/KivToolType.h"

// The tool active while a quick adjustment is edited: it names the
// adjustment's panel and title, passes its colour and the canvas touches on to
// the adjustment, switches the preview, and cancels the edit (the layer left
// as it was) when another tool takes over.
class KivQuickAdjustmentTool : public KivBigDockEditTool {
public:
    static const KivToolClass& itemClass();
    static void registerClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::QuickAdjustment); }
    int requiredLayerMode() const override { return 1; }
    bool needsColor() const override;
    std::optional<QString> controllerName() const override;
    void deactivate() override;
    void setColor(const std::shared_ptr<KivPresetItem>& color) override;

    // Touches on the canvas, for the adjustment being edited.
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

    // The quick adjustment's name, "???" when none is edited.
    QString adjustmentName() const;
    void showQuickAdjustmentPreview();
    void hideQuickAdjustmentPreview();

protected:
    friend class KivPresetItem;
    KivQuickAdjustmentTool() = default;
};
