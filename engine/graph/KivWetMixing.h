#pragma once

#include "engine/graph/KivDabRasterizer.h"

// The pick-up of the wet paint brush as a CPU loop, pixel for pixel what
// KivWetOperation draws: the paint on the brush (the wet content) takes in the
// canvas under it by `alpha` (one minus the wetness), mixing premultiplied
// where either is partly transparent. Both targets are straight RGBA of one
// format (half floats or bytes) and one size; the wet content is rewritten in
// place and rounded as a framebuffer of its format rounds. The loops are built
// for AVX-512 (four pixels a step, either format), AVX2 with F16C (two
// half-float pixels) and plain x86-64, chosen at run time, the bits the same.
class KivWetMixing {
public:
    static bool mixesIn(int64_t format);
    static void mix(const KivDabRasterizer::Target& wet, const KivDabRasterizer::Target& canvas, float alpha);
    // The same for one run of count pixels of the format (any thread; runs
    // that do not overlap may be mixed at the same time). nextWet and
    // nextCanvas, where given, are the same columns of the row mixed next
    // (count pixels each): they are fetched into the cache meanwhile, and
    // neither read nor written.
    static void mixRun(uint8_t* wet, const uint8_t* canvas, int count, int64_t format, float alpha,
                       const uint8_t* nextWet = nullptr, const uint8_t* nextCanvas = nullptr);
};
