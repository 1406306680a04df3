#pragma once

#include "engine/adjustments/KivAdjustment2.h"

#include <array>

// The automatic adjustments' common ground: no values and no panel (applied at
// once, quick only), baked from one copy of the whole area, whose statistics
// (over the selected pixels only, whatever their alpha) are taken before any
// pixel changes. Alpha is never changed.
class KivAutoAdjustment : public KivAdjustment2 {
public:
    QString controllerName() const override { return QString(); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void resetAdjustments() override {}
    bool singleStorageProcessing() const override { return true; }
    void prepareWithWholeArea(const KivStorage2& pixels, const std::vector<uint8_t>& coverage) override;

protected:
    // Statistics of the selected pixels' colour bytes: each channel's least and
    // greatest value, the value (largest byte), and the saturation
    // round(255 × (max − min) / max) of the pixels whose max − min is above 10.
    // A range nothing counted in is reversed (255, 0).
    struct Statistics {
        std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
        int valueLow = 255, valueHigh = 0;
        int saturationLow = 255, saturationHigh = 0;
    };
    // Called once the statistics are known, before any row.
    virtual void prepareWithStatistics(const Statistics& statistics) = 0;

    // Stretches a byte from [low, high] onto [targetLow, targetHigh]; unchanged when low = high.
    static uint8_t stretched(int value, int low, int high, double targetLow, double targetHigh);
    // Each colour channel through its own table.
    void adjustRowByTables(uint8_t* rgba, std::size_t count) const;
    std::array<std::array<uint8_t, 256>, 3> tables_{};
    // The value and saturation stretch in the HSV model, from the statistics.
    void prepareHSVStretch(const Statistics& statistics, bool saturation, bool lightness);
    void adjustRowInHSV(uint8_t* rgba, std::size_t count) const;

private:
    bool saturation_ = false, lightness_ = false;
    float valueLow_ = 0, valueHigh_ = 0, saturationLow_ = 0, saturationHigh_ = 0;
};
