#pragma once

#include "engine/graph/KivOperation2.h"

// Inverts the colour of input 1, keeping its alpha.
class KivInvertOperation : public KivOperationClass<KivInvertOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
