#pragma once

#include "engine/graph/KivOperation2.h"

// A layer effect's pass for a node without a backdrop: its one input with the
// alpha times "inputAlpha" (1 when absent); "forceOpaqueTop" counts every pixel as
// opaque, "resultMode" 2 makes the result opaque. Where pixel loops run on the
// CPU, KivDabRasterizer::merge stands in for the draw.
class KivFullBlendSingleInputOperation : public KivOperationClass<KivFullBlendSingleInputOperation> {
public:
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return !glBlending() && pixelLoopsOnTheCPU(); }
    // Whether the loops give RGBA8 pixels back byte for byte into an RGBA8
    // output: full opacity and neither flag.
    bool givesBytesBack() const;
    // Whether they would give the first input back so into an output of
    // `outputFormat`, the size of that input: RGBA8 pixels in RAM on both sides.
    // The graph then hands the input on instead of copying it.
    bool givesInputBack(int64_t outputFormat) const;

protected:
    void init() override;
    void setUniforms() override;
};
