#pragma once

#include "engine/graph/KivOperation2.h"

// Turns a layer effect's processed alpha (input 1, "bottom") into coloured or
// patterned pixels inside the layer (input 2, "top", the layer content). By
// "reversed": 0 (and any other value) "inputColor" at the bottom's alpha; 1 at
// 1 − that alpha; 2 the pattern of the auxiliary storage placed by document
// position ("patternWidth", "patternHeight" with its one-pixel border,
// "patternScale", "patternMono" for a grey pattern), or "inputColor" opaque
// without a pattern; 3 at the larger of both alphas; 4 the bevel's shading:
// red as alpha of "inputColor2" (shadows), else green as alpha of "inputColor"
// (highlights), else transparent.
class KivEffectInnerFinalizeOperation : public KivOperationClass<KivEffectInnerFinalizeOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int processingMode() const override;
    void setUniforms() override;

protected:
    void init() override;
};
