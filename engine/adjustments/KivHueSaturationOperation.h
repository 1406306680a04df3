#pragma once

#include "engine/graph/KivOperation2.h"

// Hue, saturation and lightness on the GPU, alpha kept: each pixel through HSL,
// its hue turned by "hue" (−0.5 to 0.5 of a turn), its saturation scaled down
// or pushed towards 1 by "saturation" (−1 to 1), and the colour then mixed
// towards black or white by "lightness" (−1 to 1).
class KivHueSaturationOperation : public KivOperationClass<KivHueSaturationOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
