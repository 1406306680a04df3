#pragma once

#include "engine/graph/KivOperation2.h"

// One dab into one tile of a stroke: input 1 is the destination (a copy of the
// tile), input 2 the dab's tip with its coverage in red, the aux storage an
// optional pattern. The coverage, modulated by the pattern and multiplied by
// "inputAlpha" (the dab's flow), accumulates into the alpha, capped by
// "maxAlpha" below 1 without ever lowering a higher alpha; with
// "applyInputColor" the input colour is laid over straight, otherwise the colour
// stays and only the coverage builds up. The CPU path lays the same dab into
// the output's RAM pixels (KivDabRasterizer), where the output is its own input 1.
class KivDrawMonoOperation : public KivOperationClass<KivDrawMonoOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    void processCPU() override;

protected:
    void init() override;
    void setUniforms() override;
    // The program's text.
    virtual QString fragmentShader() const;
};
