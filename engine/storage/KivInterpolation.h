#pragma once

#include <cstdint>

// The interpolation numbers that choose a sampler (resizing, transforming,
// elastifying); any other number samples as the nearest pixel.
enum KivInterpolation : std::int64_t {
    KivInterpolationNearest = 1,
    KivInterpolationLinear = 2,
    KivInterpolationCubicSmooth = 3,
    KivInterpolationCubicSharp = 4,
    KivInterpolationCubicSharper = 5,
};
