#pragma once

#include "engine/graph/KivOperation2.h"

// Copies input 1 into the output in the half-packed encoding, its alpha times
// "inputAlpha" (1.0 when unset). A packed input at full opacity is copied unchanged.
class KivCopyPackOperation : public KivOperationClass<KivCopyPackOperation> {
public:
    bool packOutput() const override { return true; }

protected:
    void init() override;
    void setUniforms() override;
};
