#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGRect.h"

#include <cstdint>

class KivTiledBuffer;

// The commit's resampling of RGBA bytes through a perspective transform on the
// CPU with the cubic kernel of the interpolation (3 smooth, 4 sharp,
// 5 sharper), colour weighted by alpha. Each row of destination tiles reads the
// source it needs once; its tiles are cut into blocks that the worker pool
// shares, each block copying its part of the source premultiplied into floats
// and weighing every pixel's 4 × 4 neighbours in vector lanes (the widest the
// processor has). Tiles whose source is clear are left clear without a write.
class KivPerspectiveResampler {
public:
    // Whether the resampler serves the interpolation and pixel format.
    static bool handles(int interpolation, int64_t format);
    // Renders every tile of the destination from the source, read within the
    // content bounds (transparent outside). The transform must be invertible
    // and keep the content on one side of the horizon.
    static void resample(KivTiledBuffer& source, CGRect contentBounds, const KivPerspectiveTransform& transform,
                         int interpolation, KivTiledBuffer& destination);
};
