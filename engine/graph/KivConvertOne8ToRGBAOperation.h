#pragma once

#include "engine/graph/KivOperation2.h"

// Turns a one-channel input into black RGBA pixels whose alpha is the value.
class KivConvertOne8ToRGBAOperation : public KivOperationClass<KivConvertOne8ToRGBAOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
