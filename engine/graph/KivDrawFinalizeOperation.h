#pragma once

#include "engine/graph/KivOperation2.h"

// The stroke's accumulated coverage (input alpha) made its final alpha: the
// optional pattern ("patternWidth" 0 switches it off), dithering to
// "ditherStrength" levels, and with "wet" 1 the wet curve sampled from aux
// storage 2. With "applyInputColor" the colour becomes the input colour,
// otherwise the stroke keeps its own.
class KivDrawFinalizeOperation : public KivOperationClass<KivDrawFinalizeOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }

protected:
    void init() override;
    void setUniforms() override;
};
