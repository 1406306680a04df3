#pragma once

#include "engine/adjustments/KivAutoAdjustment.h"

// Auto Levels: each channel stretched on its own from its least to its
// greatest byte onto 0–255, which also takes out a colour cast.
class KivAutoLevelsAdjustment : public KivAutoAdjustment {
public:
    QString adjustmentName() const override { return QStringLiteral("Auto Levels"); }
    void adjustRow(uint8_t* rgba, std::size_t count) const override { adjustRowByTables(rgba, count); }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivAutoLevelsAdjustment>(); }
    void prepareWithStatistics(const Statistics& statistics) override;
};
