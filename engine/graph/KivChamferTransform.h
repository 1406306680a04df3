#pragma once

#include "platform/CGRect.h"

class KivEffectAlphaPixels;

// The two-sweep 5 × 5 chamfer distance transform of the CPU effect operations,
// over the working values of an effect's output. Distances count in 1/253
// pixel: 253 is one axial step, 362 a diagonal and 566 a knight's step;
// kInfinite stands for no distance found, and values up to 255 are seeds that
// are never updated (an opaque pixel is 0 outside the shape, a partly covered
// one a sub-pixel distance). The finished band follows the GPU distance
// operation's falloff.
class KivChamferTransform {
public:
    static constexpr int kUnit = 253;
    static constexpr int kInfinite = 65280;

    // Seeds over the rectangle (input pixels): outside the shape a pixel of
    // alpha a is kInfinite when a = 0, else 255 − a; inside it is kInfinite when
    // a = 255, else a.
    static void prepare(const KivEffectAlphaPixels& pixels, CGRect rect, bool outside);
    // The forward sweep (top to bottom, left to right) and the backward sweep
    // over the rectangle. A neighbour beyond the storage counts as kInfinite
    // outside the shape (never a source) and as 0 inside it (the storage's
    // edge is transparent, so inside distances stop there).
    static void sweep(const KivEffectAlphaPixels& pixels, CGRect rect, bool outside);
    // Turns the distances over the rectangle into the band of radius r (pixels)
    // and smoothness s = 1 − hardness: the alpha byte takes the falloff where it
    // is larger and the distance is not 0.
    static void finalize(const KivEffectAlphaPixels& pixels, CGRect rect, double radius, double smoothness);

    // The falloff at distance d (pixels), 0 … 255 before truncation: full out
    // to r when hardness is 1, v = 1 − d / (r + 1) scaled up by 1 / smoothness
    // otherwise, anti-aliased over the pixel beyond r.
    static double falloff(double distance, double radius, double smoothness);
};
