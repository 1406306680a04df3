#pragma once

#include "engine/graph/KivOperation2.h"

// Copies input 1 into the output.
class KivCopyOperation : public KivOperationClass<KivCopyOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
