#pragma once

#include "engine/graph/KivOperation2.h"

// A layer effect's plain compositing pass: the top (input 2) source-over the
// bottom (input 1) with opacity "inputAlpha" (1 when absent). "resultMode" 1
// keeps the bottom's alpha, 2 makes the result opaque, 3 gives the top unchanged.
class KivFullBlendMergeOperation : public KivOperationClass<KivFullBlendMergeOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
