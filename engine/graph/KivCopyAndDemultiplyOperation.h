#pragma once

#include "engine/graph/KivOperation2.h"

// Copies input 1 with its colour divided by its alpha; a pixel of alpha 0
// becomes transparent black.
class KivCopyAndDemultiplyOperation : public KivOperationClass<KivCopyAndDemultiplyOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
