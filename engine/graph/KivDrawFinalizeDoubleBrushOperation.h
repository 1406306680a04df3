#pragma once

#include "engine/graph/KivOperation2.h"

// The finalize pass of a stroke painted with two tips: the main tip's coverage
// (input 1 alpha, pattern applied) combined with the second tip's (input 2 red)
// by "blending", then the wet curve when "wet" is 1 and the colour as the plain
// finalize pass gives it. Always on the GPU.
class KivDrawFinalizeDoubleBrushOperation : public KivOperationClass<KivDrawFinalizeDoubleBrushOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
