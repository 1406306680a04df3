#pragma once

#include "engine/graph/KivOperation2.h"

// The wet content (input 1) laid through a tip (input 2): its colour sampled as
// a wet dab samples it ("wetScaleX", "wetScaleY", "wetAngle"), its alpha times
// the tip's coverage. GPU only.
class KivWetFinalizeOperation : public KivOperationClass<KivWetFinalizeOperation> {
public:
    void processCPU() override {}
    int processingMode() const override;

protected:
    void init() override;
    void setUniforms() override;
};
