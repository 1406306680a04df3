#pragma once

#include "engine/graph/KivOperation2.h"

// A coloured tip (input 2, RGBA) laid over the pixel beneath, read from the
// framebuffer, with straight-alpha compositing at "inputAlpha". GPU only.
class KivDrawColorFetchOperation : public KivOperationClass<KivDrawColorFetchOperation> {
public:
    void processCPU() override {}

protected:
    void init() override;
    void setUniforms() override;
};
