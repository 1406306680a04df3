#pragma once

#include "engine/adjustments/KivBlurredDifferenceOperation.h"

// Unsharp mask: each channel of the pixel (alpha too) pushed away from its
// Gaussian blur by "amount" times the part of the difference beyond
// "threshold" (0 … 255 levels), rescaled to the range left above it; each
// channel follows the sign of its own difference. Not clamped here: the
// output format limits the result.
class KivUnsharpMaskOperation : public KivOperationClass<KivUnsharpMaskOperation, KivBlurredDifferenceOperation> {
protected:
    void init() override;
    void combineRow(const uint8_t* original, const float* blurred, uint8_t* to, int width) const override;
};
