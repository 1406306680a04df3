#pragma once

#include "engine/adjustments/KivAutoAdjustment.h"

// Auto Lightness: the value (largest component) of every pixel stretched from
// the area's darkest to its brightest onto 0–1, in the HSV model.
class KivAutoLightnessAdjustment : public KivAutoAdjustment {
public:
    QString adjustmentName() const override { return QStringLiteral("Auto Lightness"); }
    void adjustRow(uint8_t* rgba, std::size_t count) const override { adjustRowInHSV(rgba, count); }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivAutoLightnessAdjustment>(); }
    void prepareWithStatistics(const Statistics& statistics) override { prepareHSVStretch(statistics, false, true); }
};
