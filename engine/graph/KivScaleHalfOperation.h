#pragma once

#include "engine/graph/KivOperation2.h"

// Halves one tile (input 1) into a quarter of the output: every output pixel is the
// mean of a 2 × 2 block of input pixels, weighted by alpha so that transparent
// pixels do not darken the edges of shapes (the plain mean where all four are
// transparent). Parameters "textureSize" (the input's side in pixels),
// "destWidth" and "destHeight" (the visible size of the whole output in pixels):
// at the visible edge the block shrinks to the visible input pixels, and
// fragments beyond it repeat the last visible ones. Always a GPU pass.
class KivScaleHalfOperation : public KivOperationClass<KivScaleHalfOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
