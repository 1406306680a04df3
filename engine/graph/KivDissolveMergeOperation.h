#pragma once

#include "engine/graph/KivOperation2.h"

// A layer in the Dissolve mode over what lies below it: each pixel of the top is
// drawn fully or not at all, with a probability of its alpha times "inputAlpha";
// the grain depends only on the pixel's place in the tile, so it is the same on
// every redraw.
class KivDissolveMergeOperation : public KivOperationClass<KivDissolveMergeOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
