#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Exposure/Gamma: "exposure" from −2 to 2 stops, "gamma" from 0.1 to 5,
// "multiply" and "divide" from 1 to 5. Its layer type is "exposure-gamma".
class KivExposureGammaAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Exposure/Gamma"); }
    QString controllerName() const override { return QStringLiteral("MVExposureGammaAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivExposureGammaAdjustment>(); }
    void buildProperties() override;
};
