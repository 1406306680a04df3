#pragma once

#include "engine/graph/KivOperation2.h"

// The base of layer compositing: input 1 is the backdrop, input 2 the layer's
// content; each blend mode is a subclass that builds the layer program with its
// colour formula. Parameters:
// - "inputAlpha": the layer's opacity (1 when neither it nor the operation's own
//   inputAlpha is given); at 0 the backdrop comes out unchanged;
// - "merge": 0 the blend result only, 1 composited over the backdrop, 2 behind
//   the backdrop, 3 a fill whose edges remove "inputColor" from the backdrop;
// - "resultMode" (with merge 1): 1 keeps the backdrop's alpha, 2 makes the result
//   opaque, 3 gives the blend colour with the top's alpha;
// - "forceOpaqueTop": the layer counts as opaque everywhere;
// - "inputColor": the seed colour of merge 3.
class KivFullBlendOperation : public KivOperationClass<KivFullBlendOperation> {
public:
    // Registers the uniforms and builds the layer program with the formula.
    void setGPUProgramWithBlendingFormula(const QString& formula) override;
    // A draw unless the layer contributes nothing: with an empty or missing top
    // the backdrop passes through, except when the top is forced opaque or the
    // merge is 2, 3, or 1 with an opaque or blend-only result.
    int processingMode() const override;

protected:
    void setUniforms() override;
};
