#pragma once

#include "engine/graph/KivOperation2.h"

// Colours an outer layer effect's processed alpha (input 1): "inputColor" at
// that alpha. Input 2 (the layer content) is not read.
class KivEffectOuterFinalizeOperation : public KivOperationClass<KivEffectOuterFinalizeOperation> {
public:
    int processingMode() const override;
    void setUniforms() override;

protected:
    void init() override;
};
