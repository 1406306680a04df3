#pragma once

#include "engine/adjustments/KivAdjustment2.h"

#include <array>

// Levels: each colour channel (and alpha, in a quick adjustment only) through
// its own input black and white, gamma and output range, then the three colour
// channels once more through the master ones. All 25 levels apply at once;
// "channel" only chooses which channel the panel shows (1 master, 2 red,
// 3 green, 4 blue, 5 alpha, the last in a quick adjustment only). Levels are
// kept as 0 to 255 and given to the operation as 0 to 1. Its layer type is
// "levels".
class KivLevelsAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Levels"); }
    QString controllerName() const override { return QStringLiteral("MVLevelsAdjustmentController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override;
    void updateOperationsParameters() override;
    // Every value back to its default, each reset told like a user's change.
    void resetAdjustments() override;
    void adjustRow(uint8_t* rgba, std::size_t count) const override;

    // The value of each 8-bit level of red, green, blue and alpha after the
    // adjustment, 0 to 1: every channel depends on its own byte alone. Alpha
    // is only adjusted in the quick form, and never for a transparent pixel.
    std::array<std::array<double, 256>, 4> channelTables() const;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivLevelsAdjustment>(); }
    void buildProperties() override;
};
