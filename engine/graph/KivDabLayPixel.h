#pragma once

// What laying a dab shares between its loops and its vector kernels: the
// tip's taps and filtering, the accumulation of one pixel, the wet content's
// texels and one wet pixel, and the shapes the kernels fill (the taps across
// a run, a wet chunk).
#include "engine/graph/KivDabRasterizerCommon.h"
#include "engine/storage/KivHalfFloats.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kivdab {

// The texel index and weight of a normalised coordinate along a side of n texels.
struct Tap {
    int first = 0, second = 0;
    float weight = 0;
};

inline Tap tapOf(float u, int n, bool nearest) {
    Tap tap;
    if (nearest) {
        tap.first = tap.second = std::clamp(int(std::floor(u * float(n))), 0, n - 1);
        return tap;
    }
    const float x = u * float(n) - 0.5f;
    const float f = std::floor(x);
    tap.first = std::clamp(int(f), 0, n - 1);
    tap.second = std::clamp(int(f) + 1, 0, n - 1);
    tap.weight = x - f;
    return tap;
}

// A texel on the byte scale (0…255), whatever the plane holds. Halves widen
// through the compiler's conversion where `Native` (one instruction in the
// loops built for processors with F16C), else through the integer widening;
// both are exact. A compiler without the half type always takes the integer widening.
template <bool Native>
[[gnu::always_inline]] inline float texel(const KivDabRasterizer::Plane& plane, int x, int y) {
    const uint8_t* p = plane.pixels + std::ptrdiff_t(y) * plane.bytesPerRow + std::ptrdiff_t(x) * plane.bytesPerPixel;
    if (plane.half) {
#ifdef __FLT16_MAX__
        if constexpr (Native) {
            _Float16 value;
            std::memcpy(&value, p, sizeof value);
            return float(value) * 255.0f;
        } else
#endif
        {
            uint16_t value;
            std::memcpy(&value, p, sizeof value);
            return KivHalfFloats::widen(value) * 255.0f;
        }
    }
    return float(*p);
}

template <bool Native>
[[gnu::always_inline]] inline float filtered(const KivDabRasterizer::Plane& plane, const Tap& across, const Tap& down) {
    const float topLeft = texel<Native>(plane, across.first, down.first);
    const float bottomLeft = texel<Native>(plane, across.first, down.second);
    const float top = topLeft + (texel<Native>(plane, across.second, down.first) - topLeft) * across.weight;
    const float bottom = bottomLeft + (texel<Native>(plane, across.second, down.second) - bottomLeft) * across.weight;
    return (top + (bottom - top) * down.weight) * (1.0f / 255.0f);
}

// The plane filtered at (u, v).
template <bool Native = false>
[[gnu::always_inline]] inline float sampleOf(const KivDabRasterizer::Plane& plane, float u, float v) {
    return filtered<Native>(plane, tapOf(u, plane.width, plane.nearest), tapOf(v, plane.height, plane.nearest));
}

// GLSL's mod: x − y · floor(x / y).
inline float glslMod(float x, float y) { return x - y * std::floor(x / y); }

// The accumulation of one pixel under coverage t (already times the flow), for
// the operation `Kind`; `Colour` where the dab applies its colour, `Capped`
// where its maximum alpha is below 1. Each choice is its own loop, so that the
// pixels' loop tests nothing but their coverage.
template <Accumulation Kind, bool Colour, bool Capped>
[[gnu::always_inline]] inline void accumulateAs(const KivDabRasterizer::Dab& dab, float t, float p[4]) {
    if constexpr (Kind == Accumulation::Mono || Kind == Accumulation::MonoNudged) {
        const float a = p[3];
        float A = a + (1.0f - a) * t;
        if constexpr (Kind == Accumulation::MonoNudged) A = std::max(a, A) * (1.0f + 1.0f / 2048.0f);
        float alpha;
        if constexpr (Capped)
            alpha = a + (std::max(dab.maxAlpha, a) - a) * t;
        else
            alpha = std::min(A, 1.0f);
        if constexpr (Colour) {
            for (int c = 0; c < 3; ++c) p[c] = alpha > 0.0f ? p[c] + (dab.colour[c] - p[c]) * t / A : dab.colour[c];
        }
        p[3] = alpha;
    } else if constexpr (Kind == Accumulation::Blended) {
        p[0] = t + p[0] * (1.0f - t);
        for (int c = 1; c < 3; ++c) p[c] = t * t + p[c] * (1.0f - t);
        p[3] = t + p[3] * (1.0f - t);
    } else {
        p[0] = t + p[0] * (1.0f - t);
    }
}

// The accumulation as a function object, so that the loops given one inline it.
template <Accumulation Kind, bool Colour, bool Capped>
struct Accumulator {
    const KivDabRasterizer::Dab& dab;
    [[gnu::always_inline]] void operator()(float t, float p[4]) const { accumulateAs<Kind, Colour, Capped>(dab, t, p); }
};

// One row of an upright dab as layMonoHalvesFromTipRows lays it: its tip
// rows above and below, the weight down between them and its pixels.
struct TipRowPlace {
    const float* above;
    const float* below;
    float down;
    uint8_t* pixels;
};

// TipRows' coverage one column at a time, over arrays that share no element, so
// that the compiler lays the loop out in vectors where the processor has some.
[[gnu::always_inline]] inline void tipCoverage(const float* __restrict above, const float* __restrict below,
                                               const int* __restrict first, const int* __restrict second,
                                               const Tap* __restrict across, int count, float downWeight, float flow,
                                               float* __restrict coverage) {
    for (int i = 0; i < count; ++i) {
        const float topLeft = above[first[i]], bottomLeft = below[first[i]];
        const float top = topLeft + (above[second[i]] - topLeft) * across[i].weight;
        const float bottom = bottomLeft + (below[second[i]] - bottomLeft) * across[i].weight;
        coverage[i] = ((top + (bottom - top) * downWeight) * (1.0f / 255.0f)) * flow;
    }
}

// Asks for the bytes [offset, offset + bytes) of the row after next of the
// rows [first, end) while row y is laid (and of the next one too at the first
// row): rows lie a tile's width apart, further than the processor looks
// ahead, and one row's laying is shorter than a read from memory.
[[gnu::always_inline]] inline void prefetchRowsAhead(const KivDabRasterizer::Target& target, const uint8_t* row, int y,
                                                     int first, int end, int offset, int bytes) {
    for (int ahead = y == first ? 1 : 2; ahead <= 2 && y + ahead < end; ++ahead) {
        const uint8_t* next = row + std::ptrdiff_t(ahead) * target.bytesPerRow + offset;
        for (int at = 0; at < bytes; at += 64) _mm_prefetch(reinterpret_cast<const char*>(next + at), _MM_HINT_T0);
    }
}

// The wet content's texel index nearest to a normalised coordinate along a
// side of n texels, the edge texels standing for everything beyond. A place
// on a texel's edge (a dab centred half a pixel off the wet content's grid)
// is taken as the texel before it, where the renderer's interpolation lands:
// the wet content's pixels then go back on the document pixels they came from.
inline int wetIndex(float u, int n) {
    constexpr float kEdge = 1.0f / 512.0f;
    return std::clamp(int(std::floor(u * float(n) - kEdge)), 0, n - 1);
}

// The wet content's texel (x, y), straight RGBA in 0…1.
[[gnu::always_inline]] inline void wetTexel(const KivDabRasterizer::WetContent& wet, int x, int y, float w[4]) {
    const uint8_t* p = wet.pixels + std::ptrdiff_t(y) * wet.bytesPerRow + std::ptrdiff_t(x) * (wet.half ? 8 : 4);
    if (wet.half) {
#ifdef __FLT16_MAX__
        // The compiler's conversion: one instruction in the loops built for processors with F16C.
        _Float16 h[4];
        std::memcpy(h, p, sizeof h);
        for (int c = 0; c < 4; ++c) w[c] = float(h[c]);
#else
        uint16_t h[4];
        std::memcpy(h, p, sizeof h);
        for (int c = 0; c < 4; ++c) w[c] = KivHalfFloats::widen(h[c]);
#endif
    } else {
        for (int c = 0; c < 4; ++c) w[c] = float(p[c]) * (1.0f / 255.0f);
    }
}

// Where the wet content lies under the place (u, v) on the tip: scaled about
// the centre, then turned.
[[gnu::always_inline]] inline void wetPlace(const KivDabRasterizer::WetContent& wet, float u, float v, int& x, int& y) {
    const float px = (u - 0.5f) * wet.scaleX, py = (v - 0.5f) * wet.scaleY;
    x = wetIndex(wet.cosAngle * px - wet.sinAngle * py + 0.5f, wet.width);
    y = wetIndex(wet.sinAngle * px + wet.cosAngle * py + 0.5f, wet.height);
}

// One wet dab's pixel: b is the destination, t the coverage (pattern and flow
// applied, above 0), w the wet content over it.
[[gnu::always_inline]] inline void wetPixel(const KivDabRasterizer::Dab& dab, float t, const float w[4], float b[4]) {
    const KivDabRasterizer::WetContent& wet = dab.wet;
    const auto mix = [](float x, float y, float a) { return x * (1.0f - a) + y * a; };
    float A;
    float colour[3];
    if (b[3] == 1.0f && w[3] == 1.0f) {
        A = 1.0f;
        for (int c = 0; c < 3; ++c) colour[c] = mix(b[c], w[c], t);
    } else if (wet.smudges) {
        A = b[3] * (1.0f - t) + w[3] * t;
        for (int c = 0; c < 3; ++c) colour[c] = w[3] <= 0.001f ? b[c] : mix(b[c] * b[3], w[c] * w[3], t) / A;
    } else {
        A = mix(b[3], 1.0f, w[3] * t);
        for (int c = 0; c < 3; ++c) colour[c] = A > 0.0f ? mix(b[c], w[c], w[3] * t / A) : w[c];
    }
    if (wet.paintLoad > 0.0f) {
        const float deposit = t * wet.paintLoad;
        const float F = mix(A, 1.0f, deposit);
        for (int c = 0; c < 3; ++c) {
            if (F > 0.0001f)
                colour[c] = mix(colour[c], dab.colour[c], deposit / F);
            else
                colour[c] = wet.paintLoad > 0.0001f ? dab.colour[c] : w[c];
        }
        A = F;
    }
    for (int c = 0; c < 3; ++c) b[c] = colour[c];
    b[3] = A;
}

// The halves of a run's first eight pixels of which `pixels` are laid (the
// last eight's for pixels - 8).
inline __mmask32 halvesOfPixels(int pixels) {
    return pixels >= 8 ? __mmask32(0xFFFFFFFFu) : __mmask32((1u << (4 * std::max(pixels, 0))) - 1u);
}

// The two cache lines of sixteen half-float pixels and of their wet content
// `pixelsAhead` and `wetAhead` bytes on (the next row's) fetched: a row of a
// large dab starts a page of its own, on which the processor's own fetching
// ahead has not yet caught on. A hint only: the pixels are not changed.
[[gnu::always_inline]] inline void fetchAhead(const uint8_t* pixels, const uint8_t* wet, std::ptrdiff_t pixelsAhead,
                                              std::ptrdiff_t wetAhead) {
    const char* const p = reinterpret_cast<const char*>(pixels) + pixelsAhead;
    const char* const q = reinterpret_cast<const char*>(wet) + wetAhead;
    _mm_prefetch(p, _MM_HINT_T0);
    _mm_prefetch(p + 64, _MM_HINT_T0);
    _mm_prefetch(q, _MM_HINT_T0);
    _mm_prefetch(q + 64, _MM_HINT_T0);
}

// The lanes of a sixteen-lane step with `left` values still to do.
inline __mmask16 lanesOfSixteen(int left) { return left >= 16 ? kAllLanes : __mmask16((1u << left) - 1u); }

// The taps of a run's columns as the tip's rows are filtered across at them
// (what filtered() finds along a row before it filters down). Where the
// texels the taps read lie within kSpan of each other, they are read from a
// row of them widened once, `start` being its first.
struct AcrossTaps {
    static constexpr int kSpan = 4 * kChunk;
    int count = 0, start = 0, span = 0;
    // Whether each column's taps are the last column's moved on by one texel;
    // else the columns [stepFrom, stepTo) whose are, where a tip's edge
    // (its taps held to its first or last texel) keeps the others out.
    bool inStep = false;
    int stepFrom = 0, stepTo = 0;
    int first[kChunk], second[kChunk];
    float weight[kChunk];

    void set(const Tap* taps, int n) {
        if (hasAVX512) {
            setWithAVX512(taps, n);
            return;
        }
        count = n;
        inStep = false;
        stepFrom = stepTo = 0;
        int lowest = taps[0].first, highest = taps[0].second;
        for (int i = 0; i < n; ++i) {
            lowest = std::min({lowest, taps[i].first, taps[i].second});
            highest = std::max({highest, taps[i].first, taps[i].second});
        }
        start = lowest;
        span = highest - lowest + 1;
        if (span > kSpan) return;
        inStep = true;
        for (int i = 0; i < n; ++i) {
            first[i] = taps[i].first - start;
            second[i] = taps[i].second - start;
            weight[i] = taps[i].weight;
            inStep = inStep && first[i] == first[0] + i && second[i] == second[0] + i;
        }
        if (inStep) return;
        const auto steps = [&](int i) { return first[i] == first[i - 1] + 1 && second[i] == second[i - 1] + 1; };
        int from = 0;
        while (from + 1 < n && !steps(from + 1)) ++from;
        int to = from + 1;
        while (to < n && steps(to)) ++to;
        stepFrom = from;
        stepTo = to;
    }

    // set() sixteen taps a vector step, the same values found.
    __attribute__((target("avx512f"))) void setWithAVX512(const Tap* taps, int n);
};

// Whether column i's taps are the last column's moved on by one texel, a bit
// a column, for the first kChunk columns and the one past them.
using StepBits = std::array<uint64_t, kChunk / 64 + 1>;

// Sets the bits of the columns from `at` on that `mask` holds.
inline void setStepBits(StepBits& bits, int at, unsigned mask) {
    const int word = at / 64, shift = at % 64;
    bits[std::size_t(word)] |= uint64_t(mask) << shift;
    if (shift > 48) bits[std::size_t(word) + 1] |= uint64_t(mask) >> (64 - shift);
}

// The first column from `from` on, below n, whose bit is `value`; n where none is.
inline int firstStepBit(const StepBits& bits, int from, int n, bool value) {
    for (int word = from / 64; word * 64 < n; ++word) {
        uint64_t each = value ? bits[std::size_t(word)] : ~bits[std::size_t(word)];
        if (word == from / 64) each &= ~uint64_t(0) << (from % 64);
        if (each != 0) return std::min(n, word * 64 + __builtin_ctzll(each));
    }
    return n;
}

// An upright wet dab's columns x0 + i (i below count) of a target, as its
// loops read them row after row: the run [inside, past) on the tip, each
// column's taps and wet column (wetColumnsOnTheTip's), the wet columns the
// run reads (wetSpan from wetFirst, each column's offset to its texel among
// them widened, whether they follow each other) and the taps across the
// tip's rows. Worked out once a dab where its rows are laid band by band.
struct WetChunk {
    // The taps are left unset, as layAlignedRows leaves its own: a small dab
    // would spend a good part of its laying clearing them.
    WetChunk() {}
    int inside = 0, past = 0;
    int wetFirst = 0, wetSpan = 0;
    bool consecutive = true;
    // Only those of the run [inside, past) are set and read.
    union {
        Tap across[kChunk];
    };
    int wetColumn[kChunk];
    int wetOffset[kChunk];
    AcrossTaps taps;
};

}  // namespace kivdab
