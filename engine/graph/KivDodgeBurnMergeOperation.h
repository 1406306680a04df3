#pragma once

#include "engine/graph/KivOperation2.h"

// The dodge or burn stroke (input 2) applied to a layer (input 1): within the
// stroke's coverage the brightness of the tones chosen by "adjustMode" (1-4 dodge
// shadows, midtones, highlights, all; 5-8 burn the same) is raised or lowered,
// scaling the three channels together so the hue stays; the alpha is kept.
// "ditherStrength" dithers the coverage. Where pixel loops run on the CPU,
// KivDabRasterizer::merge stands in for the draw.
class KivDodgeBurnMergeOperation : public KivOperationClass<KivDodgeBurnMergeOperation> {
public:
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }
    // As KivBlendOperation::setMovesBottomIntoRAM.
    void setMovesBottomIntoRAM(bool moves) override { movesBottomIntoRAM_ = moves; }

protected:
    void init() override;
    void setUniforms() override;
    // Runs only on the GPU: the CPU path does nothing.
    void processCPU() override {}

private:
    bool movesBottomIntoRAM_ = false;
};
