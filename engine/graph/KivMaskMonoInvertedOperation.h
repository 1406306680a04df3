#pragma once

#include "engine/graph/KivOperation2.h"

// Input 1 with its alpha times (1 − the mask value of input 2): the content
// outside a selection.
class KivMaskMonoInvertedOperation : public KivOperationClass<KivMaskMonoInvertedOperation> {
public:
    int processingMode() const override;

protected:
    void init() override;
};
