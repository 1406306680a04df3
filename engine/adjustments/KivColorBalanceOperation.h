#pragma once

#include "engine/graph/KivOperation2.h"

#include <QStringList>

// Colour balance on the GPU, per channel, alpha kept: each channel moved by
// 0.25 × its shadows value (−1 to 1) times the shadows weight of the channel,
// then by its midtones value times the midtones weight of that result, then by
// its highlights value likewise, each step clamped to 0–1. Red takes the
// cyan–red values, green the magenta–green ones, blue the yellow–blue ones.
// With "preserveLuminosity" the result is scaled back to the input's luminance
// (and down again if a channel passes 1). Every weight is 0 at black and white.
class KivColorBalanceOperation : public KivOperationClass<KivColorBalanceOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }
    // The nine value parameters: shadows, midtones, highlights, each cyan–red, magenta–green, yellow–blue.
    static const QStringList& valueNames();
    // The tone weights of a channel value v (0–1), as the program computes them.
    static float shadowsWeight(float v);
    static float midtonesWeight(float v);
    static float highlightsWeight(float v);

protected:
    void init() override;
    void setUniforms() override;
};
