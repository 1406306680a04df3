#pragma once

#include "engine/graph/KivOperation2.h"

// Where a layer or group meets what lies below it: a cross-fade, in premultiplied
// colour, from the bottom (input 1, the backdrop without the layer) to the top
// (input 2, the backdrop with the layer) by "inputAlpha", the layer's opacity.
class KivAverageMergeOperation : public KivOperationClass<KivAverageMergeOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
