#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Turns the chosen colour (white to begin with) into transparency: each pixel
// loses alpha in proportion to its largest per-channel distance from the colour
// and its colour is spread away from it, so that the result laid over the
// colour looks as before. A quick adjustment only, with no layer type; the
// colour is picked where a touch on the canvas ends.
class KivColorToTransparencyAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Color To Transparency"); }
    QString controllerName() const override { return QStringLiteral("MVColorToTransparencyAdjustmentController"); }
    bool needsColor() const override { return true; }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    // White again, also in the active tool.
    void resetAdjustments() override;
    void endWithEvent(CGPoint location) override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivColorToTransparencyAdjustment>(); }
};
