#pragma once

#include "engine/adjustments/KivBlurredDifferenceOperation.h"

// High pass: the pixel's colour minus its Gaussian blur, times "amount", about
// mid grey (0.5); the pixel's alpha. Edges are always clamped.
class KivHighPassOperation : public KivOperationClass<KivHighPassOperation, KivBlurredDifferenceOperation> {
public:
    int edgeMode() const override;

protected:
    void init() override;
    void combineRow(const uint8_t* original, const float* blurred, uint8_t* to, int width) const override;
};
