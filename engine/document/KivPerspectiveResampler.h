#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGRect.h"

#include <cstdint>

class KivTiledBuffer;

// The commit's bicubic resampling of RGBA bytes through a perspective transform
// on the CPU: each destination tile reads the part of the source it needs once,
// then its rows are split over the worker pool, every pixel weighing its 4 × 4
// neighbours (colour weighted by alpha) with the cubic kernel of the
// interpolation (3 smooth, 4 sharp, 5 sharper). It gives the distort
// operation's cubic result, without its per-pixel sampler calls.
class KivPerspectiveResampler {
public:
    // Whether the resampler serves the interpolation and pixel format.
    static bool handles(int interpolation, int64_t format);
    // Renders every tile of the destination from the source, read within the
    // content bounds (transparent outside). The transform must be invertible.
    static void resample(KivTiledBuffer& source, CGRect contentBounds, const KivPerspectiveTransform& transform,
                         int interpolation, KivTiledBuffer& destination);
};
