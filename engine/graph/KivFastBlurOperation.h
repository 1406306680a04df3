#pragma once

#include "engine/graph/KivOperation2.h"
#include "platform/Error.h"

#include <array>

// A blurred alpha of input 1 on the CPU: three box passes (KivThreeBoxBlur)
// whose half-widths sum to the radius, rows and columns of each pass split
// over the worker pool. Reads the alpha of an RGBA-byte input and writes an
// RGBA-byte output of at least its size: the result alpha, coloured blue 200.
//
// Parameters: "radius" (pixels of level 1), "hardness" (the last pass divides
// by 1 − hardness, so half coverage is opaque at hardness 0 already),
// "position" (2 inverts the result), "sourceOffset" (optional point: moves the
// source as the Gaussian blur's does). A storage of another format is refused
// and error() tells why.
class KivFastBlurOperation : public KivOperationClass<KivFastBlurOperation> {
public:
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    bool writesOutputOnTheCPU() const override { return true; }
    void processCPU() override;

    // The three half-widths for an integer radius.
    static std::array<int, 3> getBlurBoxes(int radius);

    // Why the last processCPU left the output alone; no error after a run.
    const Error& error() const { return error_; }

private:
    CGRect contentBounds_ = CGRectNull;
    Error error_;
};
