#pragma once

#include "engine/graph/KivOperation2.h"

// The eraser stroke (input 2) applied to a layer (input 1): the layer's alpha is
// reduced by the stroke's coverage (its alpha times "inputAlpha", 1 when absent),
// the colour kept. With "lockAlpha" 1 the layer's transparency is locked and the
// eraser paints its own colour instead. An empty stroke is drawn too. Where
// pixel loops run on the CPU, KivDabRasterizer::merge stands in for the draw.
class KivEraserMergeOperation : public KivOperationClass<KivEraserMergeOperation> {
public:
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }
    // As KivBlendOperation::setMovesBottomIntoRAM: the layer's tile under the
    // stroke is moved into RAM for good by the first merge over it by the loops.
    void setMovesBottomIntoRAM(bool moves) override { movesBottomIntoRAM_ = moves; }

protected:
    void init() override;
    void setUniforms() override;
    // Runs only on the GPU: the CPU path does nothing.
    void processCPU() override {}

private:
    bool movesBottomIntoRAM_ = false;
};
