#pragma once

#include "engine/graph/KivOperation2.h"

// Thresholds a one-channel input: values above 0.5 become 1, the rest 0.
class KivHardEdgeMonoOperation : public KivOperationClass<KivHardEdgeMonoOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
