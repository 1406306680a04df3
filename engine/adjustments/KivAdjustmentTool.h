#pragma once

#include "engine/adjustments/KivBigDockEditTool.h"
#include "engine/tools/KivToolType.h"

// The tool active while an adjustment layer is edited: it draws nothing, names
// the layer's panel and title for the dock, switches the preview, and cancels
// the edit (values put back) when another tool takes over.
class KivAdjustmentTool : public KivBigDockEditTool {
public:
    static const KivToolClass& itemClass();
    static void registerClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Adjustment); }
    int requiredLayerMode() const override { return 4; }
    bool needsColor() const override { return false; }
    std::optional<QString> controllerName() const override;
    void deactivate() override;

    // The edited layer's name, "???" when none is edited.
    QString adjustmentName() const;
    void showAdjustmentPreview();
    void hideAdjustmentPreview();

protected:
    friend class KivPresetItem;
    KivAdjustmentTool() = default;
};
