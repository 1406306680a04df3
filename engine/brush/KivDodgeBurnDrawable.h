#pragma once

#include "engine/brush/KivPaintDrawable.h"

#include <cstdint>

// The dodge and burn tools' stroke: under its coverage the layer's tones of
// the adjust mode's range are lightened (1 shadows, 2 midtones, 3 highlights,
// 4 all) or darkened (5 to 8, the same ranges). Each dab adds three tenths of
// its flow to the coverage, so the change builds up gently.
class KivDodgeBurnDrawable : public KivPaintDrawable {
public:
    int64_t adjustMode() const { return adjustMode_; }
    void setAdjustMode(int64_t mode) { adjustMode_ = mode; }

    // The coverage one dab of the flow adds in the tonal drawables.
    static double adjustmentFlow(float flow) { return static_cast<double>(flow) * 0.3; }

    KivOperationClassRef mergeNodeOperation() override;
    void updateFromToolPropertiesWithSecondBrush(bool secondBrush) override;
    void updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalizeNode) override;

private:
    int64_t adjustMode_ = 0;
};
