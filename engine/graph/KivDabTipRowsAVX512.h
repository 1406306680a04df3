#pragma once

// The tip rows' AVX-512 laying: the mono build-up straight into half-float
// pixels, two rows of a dab at a time.
#include "engine/graph/KivDabTipRows.h"

namespace kivdab {

template <Accumulation Kind, bool Colour, bool Capped>
__attribute__((target("avx512f,f16c"))) void TipRows::layMonoHalves(const KivDabRasterizer::Dab& dab,
                                                      const KivDabRasterizer::Target& target, double downOfRow,
                                                      int x0, int inside, int past, int first, int end) {
    constexpr int kBytes = Pixels<KivPixelFormat::RGBAHalf>::kBytes;
    const MonoConstants constants = monoConstantsOf(dab);
    const __m512 byFlow = _mm512_set1_ps(dab.flow);
    // The rows two at a time, a last odd one alone; the two rows' four
    // tip rows are held together (a slot each where they differ).
    TipRowPlace places[2];
    // The tip rows of the pair's first row while its second is found,
    // held in registers (an array indexed by the rows held went through
    // the stack, its taps read back wider than they were stored).
    Tap a;
    bool holding = false;
    // Read once: the pixels' stores could alias the dab, which would have
    // them read anew (through the stack) every row.
    const double originY = dab.originY;
    const int tipHeight = dab.tip.height;
    const bool tipNearest = dab.tip.nearest;
    for (int y = first; y < end; ++y) {
        const double v = downOfRow * (y + 0.5 - originY);
        if (v < 0 || v >= 1) continue;
        const Tap b = tapOf(float(v), tipHeight, tipNearest);
        uint8_t* pixels = target.pixels + std::ptrdiff_t(y) * target.bytesPerRow;
        prefetchRowsAhead(target, pixels, y, first, end, (x0 + inside) * kBytes, (past - inside) * kBytes);
        places[holding ? 1 : 0] = {nullptr, nullptr, b.weight, pixels + std::ptrdiff_t(x0 + inside) * kBytes};
        if (!holding) {
            a = b;
            holding = true;
            continue;
        }
        places[0].above = row(dab.tip, a.first, a.second, b.first, b.second);
        places[0].below = row(dab.tip, a.second, a.first, b.first, b.second);
        places[1].above = row(dab.tip, b.first, b.second, a.first, a.second);
        places[1].below = row(dab.tip, b.second, b.first, a.first, a.second);
        layMonoHalvesFromTipRows<Kind, Colour, Capped, 2>(constants, byFlow, places, first_ + inside,
                                                          second_ + inside, weight_ + inside, past - inside);
        holding = false;
    }
    if (holding) {
        places[0].above = row(dab.tip, a.first, a.second);
        places[0].below = row(dab.tip, a.second, a.first);
        layMonoHalvesFromTipRows<Kind, Colour, Capped, 1>(constants, byFlow, places, first_ + inside,
                                                          second_ + inside, weight_ + inside, past - inside);
    }
}

}  // namespace kivdab
