#pragma once

#include "engine/graph/KivDabRasterizer.h"

// The CPU loops of the brushes' merges in the blend modes other than Normal.
// They do not merge: each writes a top that the Normal merge's loops
// (KivDabRasterizer::merge) then lay over the bottom exactly as the mode's
// program lays its result, so that coverage, locked alpha and dither stay
// those loops' own.
//
// blend: the modes Darken (3) to Luminosity (27). The stroke program's colour of
// the top over the bottom (its formula's B, mixed with the top's own colour by
// the bottom's alpha), with the top's alpha.
// dissolve: the Dissolve mode (2). The top's colour with its coverage (alpha
// times the opacity) drawn or not at each pixel as the program decides it
// (always from 0.98 up, else where the coverage reaches the pixel's noise), as
// alpha 1 or 0, to be merged at opacity 1 without dither; given a dither
// strength, a drawn pixel's alpha moves by up to half a level of it either way
// by the unseeded noise, as the program dithers it.
//
// Inputs are straight RGBA bytes or half floats, outputs half floats, so that
// colours outside 0…1 (Saturation may give some) reach the merge unclamped;
// any rows may be done on any thread. Built for AVX-512, AVX2 and plain x86-64,
// chosen at run time.
class KivBrushBlendLoops {
public:
    using Target = KivDabRasterizer::Target;

    // Whether blend computes the mode (3 to 27).
    static bool blends(int blending);
    // The columns [left, right) of the rows [first, end).
    static void blend(int blending, const Target& bottom, const Target& top, const Target& output, int left, int right,
                      int first, int end);

    struct Dissolve {
        float opacity = 1;
        // "dissolveSeed" (the program's 0.7 when none is given).
        float seed = 0.7f;
        // The top's texture coordinates at its pixel (0, 0) and their steps per pixel.
        float u0 = 0, v0 = 0, du = 1, dv = 1;
        // The merge's "ditherStrength" (none at 0.00001 or less).
        float ditherStrength = 0;
    };
    static void dissolve(const Dissolve& pass, const Target& top, const Target& output, int left, int right,
                         int first, int end);
};
