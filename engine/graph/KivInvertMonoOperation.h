#pragma once

#include "engine/graph/KivOperation2.h"

// Inverts the value (red channel) of a one-channel input.
class KivInvertMonoOperation : public KivOperationClass<KivInvertMonoOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
