#pragma once

#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivOperationClassRef.h"

// The merge of a paint, pencil, clone or heal stroke in a blend mode other than
// Normal and Dissolve: the mode's stroke program, and where pixel loops run on
// the CPU its loops instead (mergeOnTheCPU). Each mode is a KivBrushBlendModeOperation; Dissolve is
// KivBrushDissolveOperation, Normal the paint brush's KivBlendNormalOperation.
class KivBrushBlendOperation : public KivOperationClass<KivBrushBlendOperation, KivBlendOperation> {
public:
    // The brushes' merge operation class of a blend number (Normal for a number outside 2 to 27).
    static KivOperationClassRef classForBlending(int blending);

    // Runs the operation's merge in the mode as CPU loops over its clip, band
    // by band: the top's colour in the mode over the bottom is worked out into
    // a scratch of half floats in RAM (KivBrushBlendLoops), which the Normal
    // merge's loops (KivDabRasterizer::mergeOfOperation) then lay over the
    // bottom in place of the top while the band is in cache; the operation's
    // opacity and dither are back when it returns. An input read back from its
    // texture is read once, for both. False, with the output unchanged, where
    // the loops cannot stand in for the draw (as the Normal merge's cannot):
    // the caller draws.
    [[nodiscard]] static bool mergeOnTheCPU(KivOperation2& operation, int blending);

    virtual int blending() const { return 1; }
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return !glBlending() && pixelLoopsOnTheCPU(); }
};
