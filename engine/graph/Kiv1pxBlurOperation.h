#pragma once

#include "engine/graph/KivOperation2.h"

// A fixed 3 × 3 blur on the GPU: each output pixel is the premultiplied sum of
// its input pixel (weight 1/4), its four edge neighbours (1/8 each) and its four
// diagonal neighbours (1/16 each), divided by its alpha. Parameters:
// "textureWidth" and "textureHeight" (the input's size in pixels: one texel
// step), "edgeMode" (reported through edgeMode(), for graph processing) and
// "strength", which callers set but which does not change the fixed kernel.
// Taps beyond the input repeat its edge pixels.
class Kiv1pxBlurOperation : public KivOperationClass<Kiv1pxBlurOperation> {
public:
    int edgeMode() const override;
    int processingMode() const override;
    void setUniforms() override;

protected:
    void init() override;
};
