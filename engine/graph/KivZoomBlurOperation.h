#pragma once

#include "engine/graph/KivStreakBlurOperation.h"

// A streak along the line through a centre: a pixel at distance d from
// "blurCenter" (a point in document pixels) is averaged like a motion blur of
// length 2·d/max("imageWidth", "imageHeight")·radius pointing at the centre,
// "radius" in pixels of level 1 (halved per coarser level of the input). No
// blur at the centre, twice the radius at the document's longer side from it.
// Parameters also "edgeMode".
class KivZoomBlurOperation : public KivOperationClass<KivZoomBlurOperation, KivStreakBlurOperation> {
public:
    void setUniforms() override;

protected:
    void init() override;
};
