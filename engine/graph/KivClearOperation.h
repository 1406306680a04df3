/*
 * An operation with its own program and the GPU as its processing mode.
 */
#pragma once

#include "engine/graph/KivOperation2.h"

// Makes the drawn area transparent.
class KivClearOperation : public KivOperationClass<KivClearOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
