#pragma once

#include "engine/graph/KivStreakBlurOperation.h"

// A spin along circles around "blurCenter" (a point in document pixels): each
// output pixel averages bilinear samples about one document pixel of arc apart
// (at least three on each side) over "angle" radians centred on it, at every
// level. Parameters also "edgeMode". An output area needs the input under the
// area turned through every angle between −angle and angle about the centre.
class KivRadialBlurOperation : public KivOperationClass<KivRadialBlurOperation, KivStreakBlurOperation> {
public:
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    void setUniforms() override;

protected:
    void init() override;
};
