#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Hue/Saturation: "hue" from −180 to 180 degrees, "saturation" and
// "lightness" from −100 to 100. Its layer type is "hue-saturation" (the older
// "huesaturation" is read as it).
class KivHueSaturationAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Hue/Saturation"); }
    QString controllerName() const override { return QStringLiteral("MVHueSaturationAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivHueSaturationAdjustment>(); }
    void buildProperties() override;
};
