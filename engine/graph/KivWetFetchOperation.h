#pragma once

#include "engine/graph/KivWetOperation.h"

// The pick-up drawn straight into the wet content where the GPU reads the
// framebuffer (input 1 is then the output itself); the wet content is kept
// half-packed.
class KivWetFetchOperation : public KivOperationClass<KivWetFetchOperation, KivWetOperation> {
public:
    bool packOutput() const override { return true; }
    bool needsPackedInput2() const override { return true; }
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    bool fetchVariant() const override { return true; }
};
