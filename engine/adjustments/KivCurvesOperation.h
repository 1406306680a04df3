#pragma once

#include "engine/graph/KivOperation2.h"

// Curves on the GPU: each colour channel looked up in its own row of the
// auxiliary table (256 × 5, one byte each: master, red, green, blue, alpha),
// then in the master row; alpha in its row only with "processAlpha" and above 0.
class KivCurvesOperation : public KivOperationClass<KivCurvesOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
