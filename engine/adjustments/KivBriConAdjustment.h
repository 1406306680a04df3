#pragma once

#include "engine/adjustments/KivAdjustment2.h"

#include <array>

// Brightness/Contrast: "brightness" and "contrast" from −100 to 100 and
// "linear" (0 curve mode, 1 linear mode). Its layer type is
// "brightness-contrast".
class KivBriConAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Brightness/Contrast"); }
    QString controllerName() const override { return QStringLiteral("MVBrightnessContrastAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

    // Each 8-bit colour level after the adjustment, 0 to 1 (a channel depends on its own byte alone).
    std::array<double, 256> levelTable() const;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivBriConAdjustment>(); }
    void buildProperties() override;
};
