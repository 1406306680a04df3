#pragma once

#include "engine/graph/KivOperation2.h"

// Exposure and gamma on the GPU, per colour channel, alpha kept: each channel
// raised to 1 / "gamma", scaled by 2 to the "exposure", times "multiply" and
// over "divide". Nothing is clamped here; the output's format limits it.
class KivExposureGammaOperation : public KivOperationClass<KivExposureGammaOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
