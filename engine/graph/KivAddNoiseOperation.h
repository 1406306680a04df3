#pragma once

#include "engine/graph/KivOperation2.h"

// Adds random brightness to each pixel's straight colour: (2 · h − 1) ·
// "amount" on r, g and b alike, or with "color" a value of its own per
// channel, clamped to 0 … 1; alpha is kept. The values hash the pixel's
// document location with "randomSeed", so every tile, the preview and the
// applied layer draw the same pattern for one seed.
class KivAddNoiseOperation : public KivOperationClass<KivAddNoiseOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    void setUniforms() override;

protected:
    void init() override;
};
