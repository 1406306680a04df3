#pragma once

#include "engine/graph/KivOperation2.h"

// Turns an RGBA input into one channel holding its alpha.
class KivConvertRGBAToOne8Operation : public KivOperationClass<KivConvertRGBAToOne8Operation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
};
