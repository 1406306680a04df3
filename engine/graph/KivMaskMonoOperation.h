#pragma once

#include "engine/graph/KivOperation2.h"

// Input 1 (unpacked when half-packed) with its alpha times the value of the
// one-channel mask in input 2: the content inside a selection.
class KivMaskMonoOperation : public KivOperationClass<KivMaskMonoOperation> {
public:
    int processingMode() const override;
    void processCPU() override {}

protected:
    void init() override;
    void setUniforms() override;
};
