#pragma once

#include "engine/graph/KivDrawWetOperation.h"

// The wet dab of strokes whose wetness follows the pen's speed: input 2 is the
// wet content, auxiliary 2 the tip. Writes plain pixels.
class KivDrawWetColorOperation : public KivOperationClass<KivDrawWetColorOperation, KivDrawWetOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    bool monoFamily() const override { return false; }
    bool fetchVariant() const override { return false; }
};
