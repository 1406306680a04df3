#pragma once

#include "engine/graph/KivBlendDissolveOperation.h"

// The brushes' merge in the Dissolve mode: the dissolve program, or where pixel
// loops run on the CPU its loops (KivBrushBlendOperation::mergeOnTheCPU).
class KivBrushDissolveOperation final : public KivOperationClass<KivBrushDissolveOperation, KivBlendDissolveOperation> {
public:
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return !glBlending() && pixelLoopsOnTheCPU(); }
};
