#pragma once

#include "engine/graph/KivOperation2.h"

// Temperature and tint on the GPU, alpha kept: "temperature" scales red up and
// blue down (or the reverse), "tint" green against red and blue, each by up to
// 30 % and capped at 1; with "preserveLuminosity" the result is scaled back to
// the pixel's luminance, and down again if a channel passes 1.
class KivTemperatureTintOperation : public KivOperationClass<KivTemperatureTintOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
