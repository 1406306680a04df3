#pragma once

#include "engine/graph/KivOperation2.h"

// Posterize on the GPU: each colour channel to the nearest of "levels" evenly
// spaced values; alpha likewise with "alphaLevels" when that is above 0.
class KivPosterizeOperation : public KivOperationClass<KivPosterizeOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
