#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Black and White: "method" of grey (1 to 5), the six hue-family weights from
// −100 to 100, and "tint" with the adjustment's colour (white at first; Reset
// keeps it). Its layer type is "black-and-white".
class KivBlackAndWhiteAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Black and White"); }
    QString controllerName() const override { return QStringLiteral("MVBlackAndWhiteAdjustmentController"); }
    bool needsColor() const override { return true; }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    // The method, the tint switch and the weights back to their defaults; the
    // tint colour stays, and the active tool is shown it again.
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivBlackAndWhiteAdjustment>(); }
    void buildProperties() override;
};
