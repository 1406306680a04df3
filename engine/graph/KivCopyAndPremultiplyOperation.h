#pragma once

#include "engine/graph/KivOperation2.h"

// Copies input 1 with its colour multiplied by its alpha.
class KivCopyAndPremultiplyOperation : public KivOperationClass<KivCopyAndPremultiplyOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
