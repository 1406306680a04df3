#pragma once

#include "engine/graph/KivOperation2.h"

// Turns "inputColor" into transparency: each pixel loses alpha in proportion to
// its largest per-channel distance a from the colour, and its colour is spread
// away from it, (p − colour) / a + colour, so that the result laid over the
// colour gives the pixel back. A pixel of the colour (within half an 8-bit
// level) becomes fully transparent and keeps its stored colour.
class KivColTranspOperation : public KivOperationClass<KivColTranspOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
