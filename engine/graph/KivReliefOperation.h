#pragma once

#include "engine/graph/KivOperation2.h"

#include <cstdint>

// The base of emboss and bump: each pixel compares the input at two points
// placed symmetrically about it, p1 at its place minus v and p2 at its place
// plus v, v = (−cos "angle", sin "angle") · "height" / 2 in document pixels,
// both sampled bilinearly (premultiplied, outside the input transparent
// black), so the relief keeps its size at coarser levels. "amount" scales the
// difference; "edgeMode" says how the input goes on beyond the layer. On a
// software renderer (or when set) the program's work runs as CPU loops over
// the worker pool instead: the two samples lie at the same offsets from every
// pixel, so each is a fixed mix of four neighbours.
class KivReliefOperation : public KivOperation2 {
public:
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override;
    void setUniforms() override;
    void processGPU() override;
    void processCore(int core, int cores) override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }

protected:
    // Adds the shared uniforms and builds the program around `combine`: GLSL
    // of `highp vec4 combine(highp vec4 pixel, highp vec4 p1, highp vec4 p2)`
    // over straight colours, which may read "amount" and "color"; LUM holds the
    // luminance weights.
    void initWithCombination(const char* combine);
    // The formula as a CPU loop over one row: `pixel` the input's straight
    // bytes, `p1` and `p2` the samples' straight colour in 0 … 1 (4 floats a
    // pixel), `to` bytes. Called on many threads at once.
    virtual void combineRow(const uint8_t* pixel, const float* p1, const float* p2, uint8_t* to, int width) const = 0;
    // The luminance of straight colour, with the program's weights.
    static float luminance(const float* rgb) { return 0.2125f * rgb[0] + 0.7154f * rgb[1] + 0.0721f * rgb[2]; }
    // The nearest byte of a value in 0 … 1 (halves up), clamped.
    static uint8_t byteOf(float v) {
        return static_cast<uint8_t>((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f);
    }

private:
    // The draw as CPU loops; false where it cannot run there (the program runs instead).
    bool runOnTheCPU();

    // Where the two samples lie from a pixel, in texels: p1 at −v, p2 at +v.
    double vx_ = 0, vy_ = 0;
};
