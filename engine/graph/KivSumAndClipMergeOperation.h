#pragma once

#include "engine/graph/KivOperation2.h"

// A clipping-mask layer: the top drawn with opacity "inputAlpha" only where the
// content below it has alpha, which it keeps.
class KivSumAndClipMergeOperation : public KivOperationClass<KivSumAndClipMergeOperation> {
protected:
    void init() override;
    void setUniforms() override;
    // Runs only on the GPU: the CPU path does nothing.
    void processCPU() override {}
};
