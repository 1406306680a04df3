#pragma once

#include "engine/graph/KivDrawWetOperation.h"

// The mono wet dab drawn straight into its tile where the GPU reads the
// framebuffer; the tile is kept half-packed.
class KivDrawWetMonoFetchOperation : public KivOperationClass<KivDrawWetMonoFetchOperation, KivDrawWetOperation> {
public:
    bool packOutput() const override { return true; }
    bool needsPackedInput1() const override { return true; }
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    bool monoFamily() const override { return true; }
    bool fetchVariant() const override { return true; }
};
