#pragma once

#include "engine/graph/KivReliefOperation.h"

// Bump: the pixel's colour plus "amount" times the difference of the two
// samples' luminance, clamped to 0 … 1; the pixel's alpha.
class KivBumpmapOperation : public KivOperationClass<KivBumpmapOperation, KivReliefOperation> {
protected:
    void init() override;
};
