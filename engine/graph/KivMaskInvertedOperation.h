#pragma once

#include "engine/graph/KivMaskOperation.h"

// Input 1 with its alpha times (1 − input 2's alpha × "inputAlpha").
class KivMaskInvertedOperation : public KivOperationClass<KivMaskInvertedOperation, KivMaskOperation> {
public:
    void processCPU() override {}

protected:
    QString maskFormula() const override;
};
