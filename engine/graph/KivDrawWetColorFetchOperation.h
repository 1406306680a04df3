#pragma once

#include "engine/graph/KivDrawWetOperation.h"

// The colour wet dab drawn straight into its tile where the GPU reads the
// framebuffer; the tile is kept half-packed.
class KivDrawWetColorFetchOperation : public KivOperationClass<KivDrawWetColorFetchOperation, KivDrawWetOperation> {
public:
    bool packOutput() const override { return true; }
    bool needsPackedInput1() const override { return true; }

protected:
    bool monoFamily() const override { return false; }
    bool fetchVariant() const override { return true; }
};
