#pragma once

#include "engine/brush/KivPaintDrawable.h"

#include <cstdint>

// The sponge's stroke: under its coverage the layer's colour moves away from
// or towards its grey by the sponge mode (1 desaturate, 2 saturate,
// 3 devibrance, 4 vibrance). Each dab adds three tenths of its flow to the
// coverage, so the change builds up gently as the sponge passes again.
class KivSpongeDrawable : public KivPaintDrawable {
public:
    int64_t spongeMode() const { return spongeMode_; }
    void setSpongeMode(int64_t mode) { spongeMode_ = mode; }

    KivOperationClassRef mergeNodeOperation() override;
    void updateFromToolPropertiesWithSecondBrush(bool secondBrush) override;
    void updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalizeNode) override;

private:
    int64_t spongeMode_ = 0;
};
