#pragma once

#include "engine/graph/KivOperation2.h"

// Adds two complementary masked parts of one image back together: alpha is the
// sum of both alphas (limited to 1 by the output) and the colour the bottom's
// (input 1) mixed towards the top's (input 2) by the top's share of that sum.
class KivEffectFinalBlendOperation : public KivOperationClass<KivEffectFinalBlendOperation> {
public:
    int processingMode() const override;

protected:
    void init() override;
};
