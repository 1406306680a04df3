#pragma once

#include "engine/graph/KivStreakBlurOperation.h"

// A straight streak: each output pixel averages bilinear samples one level pixel
// apart along the direction (sin(−angle), cos(−angle)) over a length of
// "radius" (pixels of level 1, halved per coarser level of the input) centred
// on it, the outermost pair weighted by what is left, over radius + 1.
// Parameters: "radius", "angle" (radians; 0 runs along the document's y axis)
// and "edgeMode".
class KivMotionBlurOperation : public KivOperationClass<KivMotionBlurOperation, KivStreakBlurOperation> {
public:
    void setUniforms() override;

protected:
    void init() override;
};
