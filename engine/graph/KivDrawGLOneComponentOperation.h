#pragma once

#include "engine/graph/KivOperation2.h"

// A second tip's dab into a one-component buffer: GL blending accumulates the
// coverage (tip red times "inputAlpha") into the red as r + (1 − r) t.
class KivDrawGLOneComponentOperation : public KivOperationClass<KivDrawGLOneComponentOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
