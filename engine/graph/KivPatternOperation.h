#pragma once

#include "engine/graph/KivOperation2.h"

// Repeats a pattern tile over document space into the output tile, so that the
// pattern lines up across tiles and does not move with the layer. The auxiliary
// storage is the tile with a border of one pixel on every side, premultiplied;
// "patternWidth" and "patternHeight" are its size with the border, and one
// pattern pixel covers "scale" document pixels. The output is straight colour
// (transparent where the pattern is). A GPU generator: it needs no input and
// always runs on the GPU.
class KivPatternOperation : public KivOperationClass<KivPatternOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    // Without a pattern (no auxiliary storage) the output is cleared.
    int processingMode() const override { return auxStorage() ? KivProcessingModeGPU : KivProcessingModeClear; }
    void setUniforms() override;

protected:
    void init() override;
};
