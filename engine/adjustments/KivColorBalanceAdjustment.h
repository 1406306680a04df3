#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Colour Balance: "range" (1 Shadows, 2 Midtones, 3 Highlights: which three
// sliders the panel shows, never used by the pixels), nine sliders from −100 to
// 100 (towards cyan, magenta or yellow below 0, towards red, green or blue
// above) for each tone range, and the "preserveLuminosity" switch. Its layer
// type is "color-balance".
class KivColorBalanceAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Color Balance"); }
    QString controllerName() const override { return QStringLiteral("MVColorBalanceAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivColorBalanceAdjustment>(); }
    void buildProperties() override;
};
