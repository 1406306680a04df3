/*
 * Declares an adjustment with a GPU path and a byte path. buildProperties defines the values,
 * updateOperationsParameters copies them to the operation, and adjustRow reads them directly.
 */
#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Temperature/Tint: "temperature" and "tint" from −100 to 100, and
// "preserveLuminosity" (0 or 1). Its layer type is "temperature-tint".
class KivTemperatureTintAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Temperature/Tint"); }
    QString controllerName() const override { return QStringLiteral("MVTemperatureTintAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    void resetAdjustments() override;
    // Changes the row in place; count is in pixels, four bytes each.
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivTemperatureTintAdjustment>(); }
    void buildProperties() override;
};
