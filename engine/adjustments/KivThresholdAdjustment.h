#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Threshold: white where a pixel's luminance reaches "level" / 255 (1 to 255),
// black elsewhere; alpha is never changed. Its layer type is "threshold".
class KivThresholdAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Threshold"); }
    QString controllerName() const override { return QStringLiteral("MVThresholdAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivThresholdAdjustment>(); }
    void buildProperties() override;
};
