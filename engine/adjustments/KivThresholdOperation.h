#pragma once

#include "engine/graph/KivOperation2.h"

// Threshold on the GPU: white where the luminance reaches "level" / 255, black
// elsewhere; alpha likewise against "alphaLevel" / 255 when that is above 0.
class KivThresholdOperation : public KivOperationClass<KivThresholdOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
