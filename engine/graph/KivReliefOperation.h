#pragma once

#include "engine/graph/KivOperation2.h"

// The base of emboss and bump: each pixel compares the input at two points
// placed symmetrically about it, p1 at its place minus v and p2 at its place
// plus v, v = (−cos "angle", sin "angle") · "height" / 2 in document pixels,
// both sampled bilinearly (premultiplied, outside the input transparent
// black), so the relief keeps its size at coarser levels. "amount" scales the
// difference; "edgeMode" says how the input goes on beyond the layer.
class KivReliefOperation : public KivOperation2 {
public:
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override;
    void setUniforms() override;

protected:
    // Adds the shared uniforms and builds the program around `combine`: GLSL
    // of `highp vec4 combine(highp vec4 pixel, highp vec4 p1, highp vec4 p2)`
    // over straight colours, which may read "amount" and "color"; LUM holds the
    // luminance weights.
    void initWithCombination(const char* combine);
};
