#pragma once

#include "engine/graph/KivOperation2.h"

// Shadows and highlights on the GPU, per colour channel, alpha kept: the dark
// tones moved by 0.15 × "shadows" (−1 to 1) times their weight, then the light
// tones of that result by 0.15 × "highlights" times theirs, each clamped to 0–1.
// Both weights are 0 at black and at white.
class KivShadowsHighlightsOperation : public KivOperationClass<KivShadowsHighlightsOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }
    // The weights of a tone v (0–1), as the program computes them.
    static float shadowWeight(float v);
    static float highlightWeight(float v);

protected:
    void init() override;
    void setUniforms() override;
};
