#pragma once

#include "engine/graph/KivReliefOperation.h"

// Bump: the pixel's colour plus "amount" times the difference of the two
// samples' luminance, clamped to 0 … 1; the pixel's alpha.
class KivBumpmapOperation : public KivOperationClass<KivBumpmapOperation, KivReliefOperation> {
protected:
    void init() override;
    void combineRow(const uint8_t* pixel, const float* p1, const float* p2, uint8_t* to, int width) const override;
};
