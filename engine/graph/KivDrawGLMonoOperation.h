#pragma once

#include "engine/graph/KivOperation2.h"

// A dab's coverage (tip red times "inputAlpha") drawn with GL blending, which
// accumulates it into the tile's alpha without reading the tile.
class KivDrawGLMonoOperation : public KivOperationClass<KivDrawGLMonoOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
