#pragma once

#include "engine/graph/KivBlendDissolveOperation.h"

// The clone's merge in the Dissolve mode: the dissolve program, or where pixel
// loops run on the CPU its loops (KivCloneBlendOperation::mergeOnTheCPU).
class KivCloneDissolveOperation final : public KivOperationClass<KivCloneDissolveOperation, KivBlendDissolveOperation> {
public:
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return !glBlending() && pixelLoopsOnTheCPU(); }
};
