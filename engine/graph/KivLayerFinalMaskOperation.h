#pragma once

#include "engine/graph/KivOperation2.h"

// Applies a layer's mask (input 2, white = visible, the luminance of its colour
// times its alpha and "inputAlpha") to the content (input 1). With "adjustment" 1
// (an adjustment layer's mask) the mask is the alpha itself. An empty mask is
// drawn too: it hides everything.
class KivLayerFinalMaskOperation : public KivOperationClass<KivLayerFinalMaskOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
