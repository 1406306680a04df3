#pragma once

#include "engine/graph/KivReliefOperation.h"

// Emboss: mid grey plus "amount" times the difference of the two samples'
// luminance (with "color" 1, of their colours channel by channel), clamped to
// 0 … 1; the pixel's alpha.
class KivEmbossOperation : public KivOperationClass<KivEmbossOperation, KivReliefOperation> {
protected:
    void init() override;
    void combineRow(const uint8_t* pixel, const float* p1, const float* p2, uint8_t* to, int width) const override;
};
