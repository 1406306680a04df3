#pragma once

#include "engine/graph/KivOperation2.h"

// Shows a selection: unselected parts of input 1 get a 70 % red tint, from the
// one-channel mask in input 2.
class KivRedMaskMonoOperation : public KivOperationClass<KivRedMaskMonoOperation> {
public:
    int processingMode() const override;
    void processCPU() override {}

protected:
    void init() override;
};
