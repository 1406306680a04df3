#pragma once

#include "engine/graph/KivOperation2.h"

// Vibrance on the GPU, alpha kept: the colour mixed from the grey of its
// luminance by a multiplier (below 1 for "vibrance" at or under 0, lessened
// by a sine of the saturation; above 1 otherwise, less so for skin-like
// ratios), then rescaled so that its largest channel keeps its value.
class KivVibranceOperation : public KivOperationClass<KivVibranceOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
