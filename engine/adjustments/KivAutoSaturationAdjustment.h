#pragma once

#include "engine/adjustments/KivAutoAdjustment.h"

// Auto Saturation: the saturation of every colourful pixel (bytes more than 10
// apart) stretched from the area's least to 1, in the HSV model; greyish
// pixels keep theirs.
class KivAutoSaturationAdjustment : public KivAutoAdjustment {
public:
    QString adjustmentName() const override { return QStringLiteral("Auto Saturation"); }
    void adjustRow(uint8_t* rgba, std::size_t count) const override { adjustRowInHSV(rgba, count); }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivAutoSaturationAdjustment>(); }
    void prepareWithStatistics(const Statistics& statistics) override { prepareHSVStretch(statistics, true, false); }
};
