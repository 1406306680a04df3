#pragma once

#include "engine/graph/KivOperation2.h"

// The sponge stroke (input 2) applied to a layer (input 1): within the stroke's
// coverage the colour is moved from or towards its grey by "spongeMode" (1
// desaturate, 2 saturate, 3 devibrance, 4 vibrance; any other value changes
// nothing); the alpha is kept. "ditherStrength" dithers the coverage. Where
// pixel loops run on the CPU, KivDabRasterizer::merge stands in for the draw.
class KivSpongeMergeOperation : public KivOperationClass<KivSpongeMergeOperation> {
public:
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }
    // As KivBlendOperation::setMovesBottomIntoRAM.
    void setMovesBottomIntoRAM(bool moves) override { movesBottomIntoRAM_ = moves; }

protected:
    void init() override;
    void setUniforms() override;

private:
    bool movesBottomIntoRAM_ = false;
};
