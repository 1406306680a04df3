#pragma once

#include "engine/graph/KivOperation2.h"
#include "platform/Error.h"

// A distance band around, inside or across the alpha edge of input 1, on the
// CPU: the 5 × 5 chamfer distance transform (KivChamferTransform) of the
// alpha, turned into the GPU distance operation's falloff. Reads the alpha of
// an RGBA-byte input and writes the band's alpha into an RGBA-byte output of
// at least the input's size (its colour bytes keep the working distances).
//
// Parameters: "radius" (whole pixels of level 1), "position" (1 outside the
// shape, 2 inside it, any other value both sides with half the radius each),
// "hardness" (0–1). An input without content gives a transparent output; a
// storage of another format is refused and error() tells why.
class KivChamferDistanceOperation : public KivOperationClass<KivChamferDistanceOperation> {
public:
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    bool writesOutputOnTheCPU() const override { return true; }
    void processCPU() override;

    // ceil(radius / 2^(level − 1)).
    int mipmappedRadiusForLevel(int level) const;
    // The input's content bounds (when processCPU began) grown by the
    // mipmapped radius of the input's level, within the input.
    CGRect rectToRender() const;
    // The same grown by twice that radius.
    CGRect rectToPrepare() const;

    // Why the last processCPU left the output alone; no error after a run.
    const Error& error() const { return error_; }

private:
    CGRect rectGrownBy(int margin) const;

    CGRect contentBounds_ = CGRectNull;
    Error error_;
};
