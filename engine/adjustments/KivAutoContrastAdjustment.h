#pragma once

#include "engine/adjustments/KivAutoAdjustment.h"

// Auto Contrast: one common linear map of the area's darkest to brightest
// colour byte onto 0–255 for all three channels, so that their balance stays.
class KivAutoContrastAdjustment : public KivAutoAdjustment {
public:
    QString adjustmentName() const override { return QStringLiteral("Auto Contrast"); }
    void adjustRow(uint8_t* rgba, std::size_t count) const override { adjustRowByTables(rgba, count); }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivAutoContrastAdjustment>(); }
    void prepareWithStatistics(const Statistics& statistics) override;
};
