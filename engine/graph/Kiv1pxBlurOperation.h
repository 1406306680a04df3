#pragma once

#include "engine/graph/KivOperation2.h"

// A fixed 3 × 3 blur on the GPU: each output pixel is the premultiplied sum of
// its input pixel (weight 1/4), its four edge neighbours (1/8 each) and its four
// diagonal neighbours (1/16 each), divided by its alpha. Parameters:
// "textureWidth" and "textureHeight" (the input's size in pixels: one texel
// step; set from the output storage when drawn), "edgeMode" (reported through edgeMode(), for graph processing) and
// "strength", which callers set but which does not change the fixed kernel.
// Taps beyond the input repeat its edge pixels; an output area needs the input
// grown by one pixel on every side.
class Kiv1pxBlurOperation : public KivOperationClass<Kiv1pxBlurOperation> {
public:
    CGRect destRectFromRect(CGRect rect) const override { return sourceRectFromRect(rect, 1); }
    CGRect sourceRectFromRect(CGRect rect, int) const override { return CGRectInset(rect, -1, -1); }
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override { return sourceRectFromRect(rect, inLevel); }
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override;
    void setUniforms() override;

protected:
    void init() override;
};
