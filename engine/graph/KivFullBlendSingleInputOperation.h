#pragma once

#include "engine/graph/KivOperation2.h"

// A layer effect's pass for a node without a backdrop: its one input with the
// alpha times "inputAlpha" (1 when absent); "forceOpaqueTop" counts every pixel as
// opaque, "resultMode" 2 makes the result opaque.
class KivFullBlendSingleInputOperation : public KivOperationClass<KivFullBlendSingleInputOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
