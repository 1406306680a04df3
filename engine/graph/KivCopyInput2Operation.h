#pragma once

#include "engine/graph/KivOperation2.h"

// Copies input 2 over input 1 (unpacking a half-packed input 2). With the
// "lockAlpha" parameter true the output keeps input 1's alpha. Without a packed
// input 2 or a lock there is nothing to draw: the graph copies input 2 (mode 3).
class KivCopyInput2Operation : public KivOperationClass<KivCopyInput2Operation> {
public:
    int processingMode() const override;

protected:
    void init() override;
    void setUniforms() override;
};
