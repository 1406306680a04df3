#pragma once

#include "engine/graph/KivOperation2.h"

// A layer in the Dissolve mode with nothing below it: each pixel is shown fully
// or not at all, with a probability of its alpha times "inputAlpha"; the grain
// depends only on the pixel's place in the tile. An opacity of 0 clears.
class KivPassthroughDissolveOperation : public KivOperationClass<KivPassthroughDissolveOperation> {
public:
    int processingMode() const override;

protected:
    void init() override;
    void setUniforms() override;
};
