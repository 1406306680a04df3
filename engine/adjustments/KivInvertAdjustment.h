#pragma once

#include "engine/adjustments/KivAdjustment2.h"

// Turns every colour into its complement, alpha unchanged. It has no values and
// no panel: a quick Invert is applied at once, an Invert layer added without an
// edit. Its layer type is "invert".
class KivInvertAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Invert"); }
    QString controllerName() const override { return {}; }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void resetAdjustments() override {}
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivInvertAdjustment>(); }
};
