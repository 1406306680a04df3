#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Vibrance: "vibrance" from −100 to 100. At its default 0 it is not the
// identity: mid saturations are pulled in or pushed out by up to 9 %. Its
// layer type is "vibrance".
class KivVibranceAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Vibrance"); }
    QString controllerName() const override { return QStringLiteral("MVVibranceAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivVibranceAdjustment>(); }
    void buildProperties() override;
};
