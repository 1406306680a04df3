#include "engine/graph/KivDabRasterizer.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/graph/KivDitherNoise.h"
#include "engine/graph/KivInputRows.h"

#include "engine/graph/KivDrawGLMonoOperation.h"
#include "engine/graph/KivDrawGLOneComponentOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivDrawWetColorOperation.h"
#include "engine/graph/KivDrawWetMonoOperation.h"
#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/CRandom.h"
#include "platform/GLES.h"

#include <cpuid.h>
// GCC 12's AVX-512 header fills the unused lanes of some intrinsics (the
// reductions, the unmasked min, max and shifts) from a deliberately undefined
// vector, and at -O3 warns of it where they are inlined; the lanes are never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Accumulation = KivDabRasterizer::Accumulation;

// Pixels laid at a time: a row's coverage stays in the first-level cache.
constexpr int kChunk = 256;

inline float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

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

// One pixel of each target format as four floats in 0…1, and runs of them.
template <int64_t Format>
using Pixels = KivDabPixels<Format>;

// A row of zeros, 4096 pixels of half floats: every row of a clear input no
// wider than that.
constexpr std::size_t kZeroRowBytes = 4096 * 8;
alignas(64) constexpr std::array<uint8_t, kZeroRowBytes> kZeroRow{};
inline const uint8_t* zeroRow() { return kZeroRow.data(); }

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

const bool processorHasAVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Two pixels of the mono build-up at a time, each in its own half of a vector:
// the operations of accumulateAs in the same order (no fused multiply-add), and
// the minimum and maximum picking what std::min and std::max pick, so the bits
// are its bits. An odd last pixel goes through accumulateAs.
template <Accumulation Kind, bool Colour, bool Capped>
__attribute__((target("avx2"))) void accumulateMonoRun(const KivDabRasterizer::Dab& dab, const float* coverage,
                                                       float* pixels, int count) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 nudge = _mm256_set1_ps(1.0f + 1.0f / 2048.0f), maxAlpha = _mm256_set1_ps(dab.maxAlpha);
    const __m256 colour = _mm256_setr_ps(dab.colour[0], dab.colour[1], dab.colour[2], 0.0f, dab.colour[0],
                                         dab.colour[1], dab.colour[2], 0.0f);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        float* p = pixels + std::ptrdiff_t(i) * 4;
        const __m256 v = _mm256_loadu_ps(p);
        const __m256 t = _mm256_set_m128(_mm_set1_ps(coverage[i + 1]), _mm_set1_ps(coverage[i]));
        const __m256 a = _mm256_permute_ps(v, 0xFF);
        __m256 A = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(one, a), t));
        if constexpr (Kind == Accumulation::MonoNudged) A = _mm256_mul_ps(_mm256_max_ps(A, a), nudge);
        __m256 alpha;
        if constexpr (Capped)
            alpha = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(_mm256_max_ps(a, maxAlpha), a), t));
        else
            alpha = _mm256_min_ps(one, A);
        __m256 result = v;
        if constexpr (Colour) {
            const __m256 mixed = _mm256_add_ps(v, _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(colour, v), t), A));
            result = _mm256_blendv_ps(colour, mixed, _mm256_cmp_ps(alpha, zero, _CMP_GT_OQ));
        }
        _mm256_storeu_ps(p, _mm256_blend_ps(result, alpha, 0x88));
    }
    if (i < count) accumulateAs<Kind, Colour, Capped>(dab, coverage[i], pixels + std::ptrdiff_t(i) * 4);
}

const bool processorHasAVX512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

// Each pixel's four lanes of a vector of four pixels take the pixel's own of
// the four coverages at `coverage`.
__attribute__((target("avx512f"))) inline __m512 coveragesOfFour(const float* coverage) {
    const __m512i each = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    return _mm512_maskz_permutexvar_ps(0xFFFF, each, _mm512_castps128_ps512(_mm_loadu_ps(coverage)));
}

// The dab's colour in the colour lanes of four pixels, and its maximum alpha
// in every lane: set up once a run, not once a step (the dab could alias the
// pixels stored between steps, so the compiler would read it anew each time).
// `keepsColour`: every component of the colour is a finite number other than
// −0, so that a pixel already at the colour stays at it (see atColour).
struct MonoConstants {
    __m512 colour, maxAlpha;
    bool keepsColour;
};

__attribute__((target("avx512f"), always_inline)) inline MonoConstants monoConstantsOf(
    const KivDabRasterizer::Dab& dab) {
    const float* c = dab.colour;
    const auto keeps = [](float v) { return std::isfinite(v) && !(v == 0.0f && std::signbit(v)); };
    return {_mm512_setr_ps(c[0], c[1], c[2], 0.0f, c[0], c[1], c[2], 0.0f, c[0], c[1], c[2], 0.0f, c[0], c[1], c[2],
                           0.0f),
            _mm512_set1_ps(dab.maxAlpha), keeps(c[0]) && keeps(c[1]) && keeps(c[2])};
}

// Whether every lane of the coverages t is a finite number.
__attribute__((target("avx512f"), always_inline)) inline bool finiteCoverages(__m512 t) {
    const __m512 infinity = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    return _mm512_cmp_ps_mask(_mm512_abs_ps(t), infinity, _CMP_LT_OQ) == __mmask16(0xFFFF);
}

// Whether the colour lanes of the four pixels v hold the colour's bits and
// their A is neither 0 nor NaN, the pixels' coverages being `finite`. Then
// the mix v + (colour − v) t / A adds ±0 to v ((colour − v) is +0, times a
// finite t ±0, over such an A ±0), which leaves v as it is unless v is −0 or
// NaN, which keepsColour rules out; and where alpha is not above 0 the step
// takes the colour, v again. So those lanes come out as v without the divide.
__attribute__((target("avx512f"), always_inline)) inline bool atColour(const MonoConstants& constants, __m512 v,
                                                                      bool finite, __m512 A) {
    constexpr __mmask16 kColourLanes = 0x7777;
    const __mmask16 same =
        _mm512_mask_cmpeq_epi32_mask(kColourLanes, _mm512_castps_si512(v), _mm512_castps_si512(constants.colour));
    const __mmask16 divides = _mm512_cmp_ps_mask(A, _mm512_setzero_ps(), _CMP_NEQ_OQ);
    return constants.keepsColour && finite && __mmask16(same & divides) == kColourLanes;
}

// One vector step of accumulateMonoRun: four pixels v under their coverages
// t, all of them finite where `finite` (which the caller may find once for
// the coverages of several steps: a false one only costs the divide).
template <Accumulation Kind, bool Colour, bool Capped>
__attribute__((target("avx512f"), always_inline)) inline __m512 monoStepOfFour(const MonoConstants& constants,
                                                                              __m512 v, __m512 t, bool finite) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 nudge = _mm512_set1_ps(1.0f + 1.0f / 2048.0f), maxAlpha = constants.maxAlpha;
    const __m512 colour = constants.colour;
    const __m512 a = _mm512_maskz_permute_ps(0xFFFF, v, 0xFF);
    __m512 A = _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(one, a), t));
    if constexpr (Kind == Accumulation::MonoNudged) A = _mm512_mul_ps(_mm512_maskz_max_ps(0xFFFF, A, a), nudge);
    __m512 alpha;
    if constexpr (Capped)
        alpha = _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(_mm512_maskz_max_ps(0xFFFF, a, maxAlpha), a), t));
    else
        alpha = _mm512_maskz_min_ps(0xFFFF, one, A);
    __m512 result = v;
    if constexpr (Colour) {
        if (__builtin_expect(!atColour(constants, v, finite, A), 0)) {
            const __m512 mixed = _mm512_add_ps(v, _mm512_div_ps(_mm512_mul_ps(_mm512_sub_ps(colour, v), t), A));
            result = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(alpha, zero, _CMP_GT_OQ), colour, mixed);
        }
    }
    return _mm512_mask_blend_ps(0x8888, result, alpha);
}

// The last one to three pixels of a run of half floats at `at` under the
// coverages of the lanes `left` of `t` (one lane a pixel), laid in one step
// of their own, the lanes past them neither read nor written. Those lanes
// step an opaque pixel at the colour instead: read as zeros, they would never
// be at the colour, and every tail step would divide (atColour) though its
// pixels are; where the coverages past them are finite, as laid ones are,
// the choice hangs on the pixels' own lanes alone. `finite` as for monoStepOfFour.
template <Accumulation Kind, bool Colour, bool Capped>
__attribute__((target("avx512f"), always_inline)) inline void monoHalvesTail(const MonoConstants& constants,
                                                                            __m512 t, bool finite, void* at,
                                                                            int left) {
    constexpr int kRounding = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    // Two words of 32 bits a pixel.
    const __mmask16 words = __mmask16((1u << (2 * left)) - 1u);
    const __m256i read = _mm512_maskz_extracti64x4_epi64(0xF, _mm512_maskz_loadu_epi32(words, at), 0);
    const __m512 opaqueColour = _mm512_mask_blend_ps(__mmask16(0x8888), constants.colour, _mm512_set1_ps(1.0f));
    const __m512 v = _mm512_mask_blend_ps(__mmask16((1u << (4 * left)) - 1u), opaqueColour,
                                          _mm512_maskz_cvtph_ps(0xFFFF, read));
    const __m512 laid = monoStepOfFour<Kind, Colour, Capped>(constants, v, t, finite);
    const __m256i narrowed = _mm512_maskz_cvtps_ph(0xFFFF, laid, kRounding);
    _mm512_mask_storeu_epi32(at, words, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), narrowed, 0));
}

// accumulateMonoRun four pixels a vector step, for as many whole steps as the
// run has; answers the pixels laid. The pixels are four floats each, or with
// `Halves` four half floats, widened and narrowed in the step by the
// conversions the rows' loadRun and storeRun make; then the last one to three
// pixels take a step of their own, the lanes past them neither read nor
// written, and every pixel is laid.
template <Accumulation Kind, bool Colour, bool Capped, bool Halves = false>
__attribute__((target("avx512f"))) int accumulateMonoQuads(const KivDabRasterizer::Dab& dab, const float* coverage,
                                                          void* pixels, int count) {
    constexpr int kRounding = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const MonoConstants constants = monoConstantsOf(dab);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        float* p = static_cast<float*>(pixels) + std::ptrdiff_t(i) * 4;
        auto* halves = reinterpret_cast<__m256i*>(static_cast<uint16_t*>(pixels) + std::ptrdiff_t(i) * 4);
        const __m512 v = Halves ? _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(halves)) : _mm512_loadu_ps(p);
        const __m512 t = coveragesOfFour(coverage + i);
        const __m512 laid = monoStepOfFour<Kind, Colour, Capped>(constants, v, t, finiteCoverages(t));
        if constexpr (Halves)
            _mm256_storeu_si256(halves, _mm512_maskz_cvtps_ph(0xFFFF, laid, kRounding));
        else
            _mm512_storeu_ps(p, laid);
    }
    if constexpr (Halves) {
        if (i < count) {
            const int left = count - i;
            // The coverages past the run are read as zeros, never from memory.
            const __m512i each = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
            const __m512 last = _mm512_maskz_loadu_ps(__mmask16((1u << left) - 1u), coverage + i);
            const __m512 t = _mm512_maskz_permutexvar_ps(0xFFFF, each, last);
            monoHalvesTail<Kind, Colour, Capped>(constants, t, finiteCoverages(t),
                                                 static_cast<uint16_t*>(pixels) + std::ptrdiff_t(i) * 4, left);
            i = count;
        }
    }
    return i;
}

// A run of covered pixels (four floats each) accumulated one at a time, or the
// mono build-up four or two at a time where the processor can.
template <typename Accumulate>
[[gnu::always_inline]] inline void accumulateCoveredRun(const Accumulate& accumulate, const float* coverage,
                                                        float* pixels, int count) {
    for (int x = 0; x < count; ++x) accumulate(coverage[x], pixels + std::ptrdiff_t(x) * 4);
}

template <Accumulation Kind, bool Colour, bool Capped>
[[gnu::always_inline]] inline void accumulateCoveredRun(const Accumulator<Kind, Colour, Capped>& accumulate,
                                                        const float* coverage, float* pixels, int count) {
    if constexpr (Kind == Accumulation::Mono || Kind == Accumulation::MonoNudged) {
        if (processorHasAVX2) {
            const int laid =
                processorHasAVX512 ? accumulateMonoQuads<Kind, Colour, Capped>(accumulate.dab, coverage, pixels, count)
                                   : 0;
            accumulateMonoRun<Kind, Colour, Capped>(accumulate.dab, coverage + laid,
                                                    pixels + std::ptrdiff_t(laid) * 4, count - laid);
            return;
        }
    }
    for (int x = 0; x < count; ++x) accumulate(coverage[x], pixels + std::ptrdiff_t(x) * 4);
}

// The pixels of a covered run of half floats laid where they lie, for the mono
// build-up where the processor has AVX-512; answers the pixels laid (all of
// them, or none for any other accumulation).
template <typename Accumulate>
[[gnu::always_inline]] inline int accumulateHalvesInPlace(const Accumulate&, const float*, uint8_t*, int) {
    return 0;
}

template <Accumulation Kind, bool Colour, bool Capped>
[[gnu::always_inline]] inline int accumulateHalvesInPlace(const Accumulator<Kind, Colour, Capped>& accumulate,
                                                          const float* coverage, uint8_t* row, int count) {
    if constexpr (Kind == Accumulation::Mono || Kind == Accumulation::MonoNudged) {
        if (processorHasAVX512)
            return accumulateMonoQuads<Kind, Colour, Capped, true>(accumulate.dab, coverage, row, count);
    }
    return 0;
}

template <int64_t Format, bool Covered, typename Accumulate>
[[gnu::always_inline]] inline void accumulateRow(const Accumulate& accumulate, const float* coverage, uint8_t* row,
                                                 int count) {
    if constexpr (Format == KivPixelFormat::RGBAHalf) {
        if constexpr (Covered) {
            // Laid without the run's copy of floats where the processor can.
            const int laid = accumulateHalvesInPlace(accumulate, coverage, row, count);
            if (laid == count) return;
            coverage += laid;
            row += std::ptrdiff_t(laid) * Pixels<Format>::kBytes;
            count -= laid;
        }
        // Halves convert a run at a time; the pixels the dab leaves go back as they were.
        alignas(64) float pixels[kChunk * 4];
        Pixels<Format>::loadRun(row, pixels, count);
        if constexpr (Covered) {
            accumulateCoveredRun(accumulate, coverage, pixels, count);
        } else {
            for (int x = 0; x < count; ++x)
                if (coverage[x] >= 0.0f) accumulate(coverage[x], pixels + std::ptrdiff_t(x) * 4);
        }
        Pixels<Format>::storeRun(row, pixels, count);
        return;
    }
    for (int x = 0; x < count; ++x) {
        const float t = coverage[x];
        if (!Covered && t < 0.0f) continue;
        float p[4];
        Pixels<Format>::load(row + std::ptrdiff_t(x) * Pixels<Format>::kBytes, p);
        accumulate(t, p);
        Pixels<Format>::store(row + std::ptrdiff_t(x) * Pixels<Format>::kBytes, p);
    }
}

inline bool patternedDab(const KivDabRasterizer::Dab& dab) {
    return dab.pattern.width > 0 && (dab.accumulation == Accumulation::Mono ||
                                     dab.accumulation == Accumulation::MonoNudged || dab.accumulation == Accumulation::Wet);
}

// Coverage of the pixels [x, x + count) of row y (−1 outside the quad), pattern
// and flow applied: the place of every pixel on the tip found on its own.
// Inlined into the row loops, so that it is built for each processor they are.
[[gnu::always_inline]] inline void coverageOfRow(const KivDabRasterizer::Dab& dab, const std::array<double, 4>& inverse,
                                                 int x, int y, int count, float* coverage) {
    const bool patterned = patternedDab(dab);
    const double ry = y + 0.5 - dab.originY;
    for (int i = 0; i < count; ++i) {
        const double rx = x + i + 0.5 - dab.originX;
        const double u = inverse[0] * rx + inverse[1] * ry, v = inverse[2] * rx + inverse[3] * ry;
        if (u < 0 || u >= 1 || v < 0 || v >= 1) {
            coverage[i] = -1.0f;
            continue;
        }
        float t = sampleOf<true>(dab.tip, float(u), float(v));
        if (patterned)
            t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x + i + 0.5, dab.documentY + y + 0.5);
        coverage[i] = t * dab.flow;
    }
}

// Any quad: every pixel's place on the tip found on its own.
template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline void layTurnedRows(const KivDabRasterizer::Dab& dab,
                                                 const KivDabRasterizer::Target& target,
                                                 const std::array<double, 4>& inverse, int left, int right, int first,
                                                 int end, const Accumulate& accumulate) {
    alignas(64) float coverage[kChunk];
    for (int y = first; y < end; ++y) {
        uint8_t* row = target.pixels + std::ptrdiff_t(y) * target.bytesPerRow;
        for (int x = left; x < right; x += kChunk) {
            const int count = std::min(kChunk, right - x);
            coverageOfRow(dab, inverse, x, y, count, coverage);
            accumulateRow<Format, false>(accumulate, coverage, row + std::ptrdiff_t(x) * Pixels<Format>::kBytes,
                                         count);
        }
    }
}

// Of the columns x0 + i (i below count) of an upright quad, the run [inside,
// past) whose place u across the tip lies on it (u only grows, or only
// shrinks, along the row: the columns inside are one run); each such column's
// tap goes into `across` and its u to `column`.
template <typename Column>
[[gnu::always_inline]] inline std::pair<int, int> columnsOnTheTip(const KivDabRasterizer::Dab& dab,
                                                                  const std::array<double, 4>& inverse, int x0,
                                                                  int count, Tap* across, const Column& column) {
    int inside = count, past = 0;
    for (int i = 0; i < count; ++i) {
        const double u = inverse[0] * (x0 + i + 0.5 - dab.originX);
        if (u < 0 || u >= 1) {
            if (past > 0) break;
            continue;
        }
        inside = std::min(inside, i);
        past = i + 1;
        across[i] = tapOf(float(u), dab.tip.width, dab.tip.nearest);
        column(i, u);
    }
    return {inside, past};
}

// Sixteen columns from i (the lanes `lanes`) of TipRows: their taps' indices
// into the widened rows and their weights across, the same on every row of
// the dab, and whether they step one texel a column (a tip the dab's size),
// so that their texels are read as runs from `start` instead of gathered.
struct SixteenColumns {
    __m512i left, right;
    __m512 across;
    __mmask16 lanes;
    int start;
    bool steps;
};

__attribute__((target("avx512f"), always_inline)) inline SixteenColumns sixteenColumnsOf(const int* first,
                                                                                       const int* second,
                                                                                       const float* weight, int i,
                                                                                       __mmask16 lanes) {
    SixteenColumns columns;
    columns.lanes = lanes;
    columns.left = _mm512_maskz_loadu_epi32(lanes, first + i);
    columns.right = _mm512_maskz_loadu_epi32(lanes, second + i);
    columns.across = _mm512_maskz_loadu_ps(lanes, weight + i);
    columns.start = first[i];
    const __m512i run = _mm512_add_epi32(_mm512_set1_epi32(columns.start),
                                         _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __mmask16 steps =
        _mm512_mask_cmpeq_epi32_mask(lanes, columns.left, run) &
        _mm512_mask_cmpeq_epi32_mask(lanes, columns.right, _mm512_add_epi32(run, _mm512_set1_epi32(1)));
    columns.steps = steps == lanes;
    return columns;
}

// The coverage of the sixteen columns on the widened tip rows above and below
// (weighed `down` between them): the four texels of each column read or
// gathered, then filtered() and the flow's operations in the same order, lane
// by lane, so the bits are the loop's.
__attribute__((target("avx512f"), always_inline)) inline __m512 coverageOfSixteen(const SixteenColumns& columns,
                                                                                 const float* above,
                                                                                 const float* below, __m512 down,
                                                                                 __m512 byFlow) {
    const __m512 zero = _mm512_setzero_ps(), toUnit = _mm512_set1_ps(1.0f / 255.0f);
    const __mmask16 lanes = columns.lanes;
    const int start = columns.start;
    __m512 topLeft, topRight, bottomLeft, bottomRight;
    if (columns.steps) {
        topLeft = _mm512_maskz_loadu_ps(lanes, above + start);
        topRight = _mm512_maskz_loadu_ps(lanes, above + start + 1);
        bottomLeft = _mm512_maskz_loadu_ps(lanes, below + start);
        bottomRight = _mm512_maskz_loadu_ps(lanes, below + start + 1);
    } else {
        topLeft = _mm512_mask_i32gather_ps(zero, lanes, columns.left, above, 4);
        topRight = _mm512_mask_i32gather_ps(zero, lanes, columns.right, above, 4);
        bottomLeft = _mm512_mask_i32gather_ps(zero, lanes, columns.left, below, 4);
        bottomRight = _mm512_mask_i32gather_ps(zero, lanes, columns.right, below, 4);
    }
    const __m512 across = columns.across;
    const __m512 top = _mm512_add_ps(topLeft, _mm512_mul_ps(_mm512_sub_ps(topRight, topLeft), across));
    const __m512 bottom = _mm512_add_ps(bottomLeft, _mm512_mul_ps(_mm512_sub_ps(bottomRight, bottomLeft), across));
    const __m512 filtered = _mm512_add_ps(top, _mm512_mul_ps(_mm512_sub_ps(bottom, top), down));
    return _mm512_mul_ps(_mm512_mul_ps(filtered, toUnit), byFlow);
}

// TipRows' coverage of the sixteen columns from i (the lanes `lanes`).
__attribute__((target("avx512f"), always_inline)) inline __m512 tipCoverageOfSixteen(
    const float* above, const float* below, const int* first, const int* second, const float* weight, int i,
    __mmask16 lanes, __m512 down, __m512 byFlow) {
    return coverageOfSixteen(sixteenColumnsOf(first, second, weight, i, lanes), above, below, down, byFlow);
}

// TipRows' coverage sixteen columns a vector step.
__attribute__((target("avx512f"))) void tipCoverageWithAVX512(const float* above, const float* below, const int* first,
                                                            const int* second, const float* weight, int count,
                                                            float downWeight, float flow, float* coverage) {
    const __m512 down = _mm512_set1_ps(downWeight), byFlow = _mm512_set1_ps(flow);
    for (int i = 0; i < count; i += 16) {
        const __mmask16 lanes = count - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - i)) - 1u);
        _mm512_mask_storeu_ps(coverage + i, lanes,
                              tipCoverageOfSixteen(above, below, first, second, weight, i, lanes, down, byFlow));
    }
}

// One row of an upright dab as layMonoHalvesFromTipRows lays it: its tip
// rows above and below, the weight down between them and its pixels.
struct TipRowPlace {
    const float* above;
    const float* below;
    float down;
    uint8_t* pixels;
};

// TipRows' coverage and the mono build-up of half-float pixels in one loop:
// the coverage of sixteen columns at a time (coverageOfSixteen), then their
// pixels laid four a step as accumulateMonoQuads lays them, each step's
// coverages taken from the register instead of from a row of them in memory.
// The operations are those two loops', lane for lane, so the bits are theirs.
// `Rows` rows (one or two) are laid side by side: the columns' taps are read
// once for them, and the two rows' steps, which hang on nothing of each
// other's, interleave, so that neither waits idle on its coverage. Whether
// a row's coverages are finite is found once for its sixteen columns rather
// than once a step. The dab's constants and its flow in every lane
// (`byFlow`) come set up.
template <Accumulation Kind, bool Colour, bool Capped, int Rows>
__attribute__((target("avx512f"), always_inline)) inline void layMonoHalvesFromTipRows(
    const MonoConstants& constants, __m512 byFlow, const TipRowPlace* places, const int* first, const int* second,
    const float* weight, int count) {
    constexpr int kRounding = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    __m512 down[Rows];
    for (int r = 0; r < Rows; ++r) down[r] = _mm512_set1_ps(places[r].down);
    // The lanes of each step's four pixels take the coverage of their pixel.
    const __m512i firstFour = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i nextFour = _mm512_set1_epi32(4);
    for (int i = 0; i < count; i += 16) {
        const int left = std::min(16, count - i);
        const __mmask16 lanes = left == 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1u);
        const SixteenColumns columns = sixteenColumnsOf(first, second, weight, i, lanes);
        __m512 coverage[Rows];
        bool finite[Rows];
        uint16_t* halves[Rows];
        for (int r = 0; r < Rows; ++r) {
            coverage[r] = coverageOfSixteen(columns, places[r].above, places[r].below, down[r], byFlow);
            finite[r] = finiteCoverages(coverage[r]);
            halves[r] = reinterpret_cast<uint16_t*>(places[r].pixels) + std::ptrdiff_t(i) * 4;
        }
        __m512i each = firstFour;
        int k = 0;
        for (; k + 4 <= left; k += 4) {
            for (int r = 0; r < Rows; ++r) {
                auto* at = reinterpret_cast<__m256i*>(halves[r] + std::ptrdiff_t(k) * 4);
                const __m512 t = _mm512_maskz_permutexvar_ps(0xFFFF, each, coverage[r]);
                const __m512 v = _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(at));
                const __m512 laid = monoStepOfFour<Kind, Colour, Capped>(constants, v, t, finite[r]);
                _mm256_storeu_si256(at, _mm512_maskz_cvtps_ph(0xFFFF, laid, kRounding));
            }
            each = _mm512_add_epi32(each, nextFour);
        }
        if (k < left)
            for (int r = 0; r < Rows; ++r)
                monoHalvesTail<Kind, Colour, Capped>(constants, _mm512_maskz_permutexvar_ps(0xFFFF, each, coverage[r]),
                                                     finite[r], halves[r] + std::ptrdiff_t(k) * 4, left - k);
    }
}

// Half-float texels widened (exactly, as KivHalfFloats widens them) and scaled
// to the byte range in one step, sixteen at a time, so that no row of them is
// stored and read back between the two.
__attribute__((target("avx512f"))) void texelsOfHalvesWithAVX512(const uint16_t* halves, float* values, int count) {
    const __m512 byteScale = _mm512_set1_ps(255.0f);
    // Read as 32-bit words, two halves each: an odd last half is widened on its
    // own, so that no word reaches past the row.
    const int pairs = count & ~1;
    for (int i = 0; i < pairs; i += 16) {
        const int n = std::min(16, pairs - i);
        const __mmask16 lanes = n == 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1u);
        const __mmask16 words = __mmask16((1u << (n / 2)) - 1u);
        const __m256i read = _mm512_maskz_extracti64x4_epi64(0xF, _mm512_maskz_loadu_epi32(words, halves + i), 0);
        _mm512_mask_storeu_ps(values + i, lanes, _mm512_mul_ps(_mm512_maskz_cvtph_ps(0xFFFF, read), byteScale));
    }
    if (pairs < count) values[pairs] = KivHalfFloats::widen(halves[pairs]) * 255.0f;
}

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

// The texels [spanFirst, spanFirst + spanCount) of the tip's row y on the
// byte scale (the values texel() gives) into texels + 1, and the texels
// beside them, clamped to the tip's edges, into the slots before and after.
[[gnu::always_inline]] inline void widenTipRow(const KivDabRasterizer::Plane& tip, int spanFirst, int spanCount, int y,
                                               float* texels) {
    texels[0] = texel<true>(tip, std::max(spanFirst - 1, 0), y);
    texels[spanCount + 1] = texel<true>(tip, std::min(spanFirst + spanCount, tip.width - 1), y);
    float* values = texels + 1;
    if (tip.half) {
        const auto* halves = reinterpret_cast<const uint16_t*>(tip.pixels + std::ptrdiff_t(y) * tip.bytesPerRow);
        if (processorHasAVX512) {
            texelsOfHalvesWithAVX512(halves + spanFirst, values, spanCount);
        } else {
            KivHalfFloats::widenRow(halves + spanFirst, values, std::size_t(spanCount));
            for (int x = 0; x < spanCount; ++x) values[x] *= 255.0f;
        }
    } else if (tip.bytesPerPixel == 1) {
        // Bytes side by side, converted as a run (texel() one at a time gives the same).
        const uint8_t* bytes = tip.pixels + std::ptrdiff_t(y) * tip.bytesPerRow + spanFirst;
        for (int x = 0; x < spanCount; ++x) values[x] = float(bytes[x]);
    } else {
        for (int x = 0; x < spanCount; ++x) values[x] = texel<true>(tip, spanFirst + x, y);
    }
}

// A small tip's rows widened whole as TipRows widens a span of them, each the
// first time a dab reads it, and kept from dab to dab while the dabs read the
// same tip: a stroke's dabs mostly share one, and a small dab would otherwise
// widen anew every row it reads.
class WidenedTip {
public:
    // Floats kept at most (a tip of 127 × 127 texels fits whole, one of 128 × 128 does not).
    static constexpr std::size_t kMostValues = 16 * 1024;

    // Whether the tip's rows are kept here; forgets those of any other tip.
    bool holds(const KivDabRasterizer::Plane& tip) {
        if (tip.pixels == plane_.pixels && tip.width == plane_.width && tip.height == plane_.height &&
            tip.bytesPerRow == plane_.bytesPerRow && tip.bytesPerPixel == plane_.bytesPerPixel &&
            tip.half == plane_.half)
            return plane_.pixels != nullptr;
        plane_ = {};
        const std::size_t values = std::size_t(tip.height) * std::size_t(tip.width + 2);
        if (!tip.pixels || tip.width < 1 || tip.height < 1 || values > kMostValues) return false;
        // Each row is written before it is read (row()): the floats are not cleared.
        if (values > capacity_) {
            values_.reset(new float[values]);
            capacity_ = values;
        }
        widened_.assign(std::size_t(tip.height), false);
        plane_ = tip;
        return true;
    }

    // The tip's row y, its first and last slots the edge texels (widenTipRow of the whole row).
    [[gnu::always_inline]] const float* row(int y) {
        float* const texels = values_.get() + std::ptrdiff_t(y) * (plane_.width + 2);
        if (!widened_[std::size_t(y)]) {
            widenTipRow(plane_, 0, plane_.width, y, texels);
            widened_[std::size_t(y)] = true;
        }
        return texels;
    }

private:
    KivDabRasterizer::Plane plane_;
    std::unique_ptr<float[]> values_;
    std::size_t capacity_ = 0;
    std::vector<uint8_t> widened_;
};

// The tip's texels under a run of upright columns, a tip row at a time: each
// row the run's taps read is widened once into the byte scale (the values
// texel() gives) and kept while the next rows of the dab read it, so that a
// pixel's four taps are read from there instead of converted one by one. The
// filtering is filtered()'s, operation for operation.
class TipRows {
public:
    static constexpr int kSpan = 1024;

    // Rows read from `kept` where it holds the tip (null: none kept).
    explicit TipRows(WidenedTip* kept) : kept_(kept) {}

    // Whether the texels of the columns [inside, past) fit; forgets the rows held.
    [[gnu::always_inline]] bool cover(const KivDabRasterizer::Plane& tip, const Tap* across, int inside, int past) {
        if (tip.half && tip.bytesPerPixel != 2) return false;
        fromKept_ = kept_ && kept_->holds(tip);
        int lowest = 0;
        if (fromKept_) {
            // The whole row, whatever the columns read.
            spanCount_ = tip.width;
        } else {
            // A tap's second texel is never before its first.
            int highest = across[inside].second;
            lowest = across[inside].first;
            for (int i = inside; i < past; ++i) {
                lowest = std::min(lowest, across[i].first);
                highest = std::max(highest, across[i].second);
            }
            if (highest - lowest >= kSpan) return false;
            spanCount_ = highest - lowest + 1;
        }
        spanFirst_ = lowest;
        std::fill(std::begin(keys_), std::end(keys_), -1);
        // Indices into the widened row, whose first and last slots repeat the
        // texels beside the span (the edge texel at the tip's edge). A
        // filtered tap clamped at the tip's edge reads its one texel twice;
        // it reads that texel and the slot beside it, which holds the same
        // texel, so that the taps of neighbouring columns lie one texel apart
        // there too and sixteen of them can be read as a run.
        for (int i = inside; i < past; ++i) {
            const Tap& tap = across[i];
            first_[i] = tap.first - lowest + 1;
            second_[i] = tap.second - lowest + 1;
            if (!tip.nearest && tap.first == tap.second) {
                if (tap.first == 0)
                    first_[i] = second_[i] - 1;
                else
                    second_[i] = first_[i] + 1;
            }
        }
        if (processorHasAVX512)
            for (int i = inside; i < past; ++i) weight_[i] = across[i].weight;
        return true;
    }

    // The coverage of the columns [inside, past) on the tip row `down`, times the flow.
    [[gnu::always_inline]] void coverage(const KivDabRasterizer::Plane& tip, const Tap* across, const Tap& down,
                                         int inside, int past, float flow, float* coverage) {
        const float* above = row(tip, down.first, down.second);
        const float* below = row(tip, down.second, down.first);
        if (processorHasAVX512) {
            tipCoverageWithAVX512(above, below, first_ + inside, second_ + inside, weight_ + inside, past - inside,
                                  down.weight, flow, coverage + inside);
            return;
        }
        tipCoverage(above, below, first_ + inside, second_ + inside, across + inside, past - inside, down.weight, flow,
                    coverage + inside);
    }

    // The mono build-up of the columns [inside, past) from x0 laid into the
    // half-float pixels of the rows [first, end) of the target the dab
    // covers, coverage and build-up in one loop; with AVX-512 only. The rows
    // are found as layAlignedRows finds them (`downOfRow` is its inverse[3]),
    // and the dab's constants are set up once for all of them: a small dab's
    // rows are a step or two each, which the set-up would otherwise outlast.
    template <Accumulation Kind, bool Colour, bool Capped>
    __attribute__((target("avx512f,f16c"))) void layMonoHalves(const KivDabRasterizer::Dab& dab,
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

private:
    // The tip row's texels, widened into a slot that holds none of the rows
    // `keep` (the oldest such: the rows of a dab are read in order).
    [[gnu::always_inline]] const float* row(const KivDabRasterizer::Plane& tip, int y, int keep, int keep2 = -1,
                                            int keep3 = -1) {
        if (fromKept_) return kept_->row(y);
        for (int slot = 0; slot < kSlots; ++slot)
            if (keys_[slot] == y) return values_[slot];
        int slot = next_;
        while (keys_[slot] >= 0 && (keys_[slot] == keep || keys_[slot] == keep2 || keys_[slot] == keep3))
            slot = (slot + 1) % kSlots;
        next_ = (slot + 1) % kSlots;
        widenTipRow(tip, spanFirst_, spanCount_, y, values_[slot]);
        keys_[slot] = y;
        return values_[slot];
    }

    // Four rows: the two of each of two target rows laid side by side.
    static constexpr int kSlots = 4;
    alignas(64) float values_[kSlots][kSpan + 2];
    int keys_[kSlots] = {-1, -1, -1, -1};
    int next_ = 0;
    WidenedTip* kept_;
    bool fromKept_ = false;
    int spanFirst_ = 0, spanCount_ = 0;
    int first_[kChunk], second_[kChunk];
    float weight_[kChunk];
};

// Lays the columns [inside, past) from x0 of an upright dab's rows [first,
// end) straight from the tip rows where the loops for it exist (the mono
// build-up into half floats with AVX-512); false, with nothing laid, elsewhere.
template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline bool layFromTipRows(const Accumulate&, TipRows&, const KivDabRasterizer::Target&,
                                                  double, int, int, int, int, int) {
    return false;
}

template <int64_t Format, Accumulation Kind, bool Colour, bool Capped>
[[gnu::always_inline]] inline bool layFromTipRows(const Accumulator<Kind, Colour, Capped>& accumulate, TipRows& rows,
                                                  const KivDabRasterizer::Target& target, double downOfRow, int x0,
                                                  int inside, int past, int first, int end) {
    if constexpr (Format == KivPixelFormat::RGBAHalf &&
                  (Kind == Accumulation::Mono || Kind == Accumulation::MonoNudged)) {
        if (processorHasAVX512) {
            rows.layMonoHalves<Kind, Colour, Capped>(accumulate.dab, target, downOfRow, x0, inside, past, first, end);
            return true;
        }
    }
    return false;
}

// A quad whose sides lie along the target's axes (neither turned nor sheared):
// a pixel's place across the tip hangs on its column alone and its place down
// on its row alone, so the taps are found once a column and once a row instead
// of once a pixel, and the columns and rows outside the quad are left out
// before the pixels' loop. The places are those the per-pixel loop finds (its
// terms of the other axis are zeros), so the coverage is the same to the bit.
template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline void layAlignedRows(const KivDabRasterizer::Dab& dab,
                                                  const KivDabRasterizer::Target& target,
                                                  const std::array<double, 4>& inverse, int left, int right,
                                                  int first, int end, const Accumulate& accumulate, WidenedTip* kept) {
    const KivDabRasterizer::Plane& tip = dab.tip;
    const bool patterned = patternedDab(dab);
    alignas(64) float coverage[kChunk];
    // The columns' taps, left unset (a small dab would spend longer clearing
    // them than laying its pixels): only those columnsOnTheTip sets are read.
    union ColumnTaps {
        ColumnTaps() {}
        Tap at[kChunk];
    } taps;
    Tap* const across = taps.at;
    TipRows rows(kept);
    for (int x0 = left; x0 < right; x0 += kChunk) {
        const auto [inside, past] =
            columnsOnTheTip(dab, inverse, x0, std::min(kChunk, right - x0), across, [](int, double) {});
        if (inside >= past) continue;
        const bool fromRows = !patterned && rows.cover(tip, across, inside, past);
        if (fromRows && layFromTipRows<Format>(accumulate, rows, target, inverse[3], x0, inside, past, first, end))
            continue;
        for (int y = first; y < end; ++y) {
            const double v = inverse[3] * (y + 0.5 - dab.originY);
            if (v < 0 || v >= 1) continue;
            const Tap down = tapOf(float(v), tip.height, tip.nearest);
            uint8_t* row = target.pixels + std::ptrdiff_t(y) * target.bytesPerRow;
            prefetchRowsAhead(target, row, y, first, end, (x0 + inside) * Pixels<Format>::kBytes,
                              (past - inside) * Pixels<Format>::kBytes);
            uint8_t* run = row + std::ptrdiff_t(x0 + inside) * Pixels<Format>::kBytes;
            if (fromRows) {
                rows.coverage(tip, across, down, inside, past, dab.flow, coverage);
            } else {
                for (int i = inside; i < past; ++i) {
                    float t = filtered<true>(tip, across[i], down);
                    if (patterned)
                        t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x0 + i + 0.5,
                                                              dab.documentY + y + 0.5);
                    coverage[i] = t * dab.flow;
                }
            }
            accumulateRow<Format, true>(accumulate, coverage + inside, run, past - inside);
        }
    }
}

template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline void layRowsWith(const KivDabRasterizer::Dab& dab,
                                               const KivDabRasterizer::Target& target,
                                               const std::array<double, 4>& inverse, int left, int right, int first,
                                               int end, const Accumulate& accumulate, WidenedTip* kept) {
    if (dab.acrossY == 0.0 && dab.downX == 0.0)
        layAlignedRows<Format>(dab, target, inverse, left, right, first, end, accumulate, kept);
    else
        layTurnedRows<Format>(dab, target, inverse, left, right, first, end, accumulate);
}

template <int64_t Format, Accumulation Kind>
[[gnu::always_inline]] inline void layMonoRows(const KivDabRasterizer::Dab& dab,
                                               const KivDabRasterizer::Target& target,
                                               const std::array<double, 4>& inverse, int left, int right, int first,
                                               int end, WidenedTip* kept) {
    const bool capped = dab.maxAlpha < 1.0f;
    if (dab.applyColour && capped)
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, true, true>{dab}, kept);
    else if (dab.applyColour)
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, true, false>{dab}, kept);
    else if (capped)
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, false, true>{dab}, kept);
    else
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, false, false>{dab}, kept);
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

// Two pixels of a smudge dab (no paint laid) at a time, each in its own half
// of a vector: b the destinations, w the wet content over them, t their
// coverages. Both cases of wetPixel are worked out and each pixel's own kept,
// with the same operations in the same order (no fused multiply-add, which
// would round the sums otherwise), so the bits are those of wetPixel; a pixel
// of no coverage keeps its own.
__attribute__((target("avx2"))) inline __m256 smudgeTwo(__m256 b, __m256 w, __m256 t) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 rest = _mm256_sub_ps(one, t);
    // Each pixel's alpha across its four lanes.
    const __m256 b3 = _mm256_permute_ps(b, 0xFF), w3 = _mm256_permute_ps(w, 0xFF);
    // Partly transparent: premultiplied, mixed and divided again, the colour
    // kept where the wet content is all but clear.
    const __m256 A = _mm256_add_ps(_mm256_mul_ps(b3, rest), _mm256_mul_ps(w3, t));
    const __m256 mixedPremultiplied = _mm256_div_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(b, b3), rest), _mm256_mul_ps(_mm256_mul_ps(w, w3), t)), A);
    __m256 r = _mm256_blendv_ps(mixedPremultiplied, b, _mm256_cmp_ps(w3, _mm256_set1_ps(0.001f), _CMP_LE_OQ));
    r = _mm256_blend_ps(r, A, 0x88);
    // Both opaque: the colours mixed, alpha 1.
    const __m256 opaque = _mm256_and_ps(_mm256_cmp_ps(b3, one, _CMP_EQ_OQ), _mm256_cmp_ps(w3, one, _CMP_EQ_OQ));
    const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(b, rest), _mm256_mul_ps(w, t));
    r = _mm256_blendv_ps(r, _mm256_blend_ps(mixed, one, 0x88), opaque);
    return _mm256_blendv_ps(r, b, _mm256_cmp_ps(t, zero, _CMP_LE_OQ));
}

// A run of count smudged pixels, two at a time: pixel i's wet content at
// wetRun + wetOffset[i], its coverage coverage[i]; an odd last pixel goes
// through wetPixel.
__attribute__((target("avx2"))) void smudgeRun(const KivDabRasterizer::Dab& dab, float* pixels, const float* wetRun,
                                               const int* wetOffset, const float* coverage, int count) {
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        float* p = pixels + std::ptrdiff_t(i) * 4;
        const __m256 w = _mm256_set_m128(_mm_loadu_ps(wetRun + wetOffset[i + 1]), _mm_loadu_ps(wetRun + wetOffset[i]));
        const __m256 t = _mm256_set_m128(_mm_set1_ps(coverage[i + 1]), _mm_set1_ps(coverage[i]));
        _mm256_storeu_ps(p, smudgeTwo(_mm256_loadu_ps(p), w, t));
    }
    if (i < count && coverage[i] > 0.0f)
        wetPixel(dab, coverage[i], wetRun + wetOffset[i], pixels + std::ptrdiff_t(i) * 4);
}

// Four pixels of a smudge dab at a time in the quarters of a vector, the
// cases chosen by masks: smudgeTwo's operations in its order, so its bits.
// Where the four pixels and the wet content over them are all opaque (most
// of a picture) only that case is worked out; lanes outside `active` (past
// the end of a run, never stored) do not count against it. The zero-masked
// forms of the intrinsics are taken (every lane set): the plain ones start
// from an undefined vector that this compiler warns of.
constexpr __mmask16 kAlphaLanes = 0x8888, kAllLanes = 0xFFFF;

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512 smudgeFour(__m512 b, __m512 w, __m512 t,
                                                                              __mmask16 active = kAllLanes) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 rest = _mm512_sub_ps(one, t);
    const __m512 b3 = _mm512_maskz_permute_ps(kAllLanes, b, 0xFF), w3 = _mm512_maskz_permute_ps(kAllLanes, w, 0xFF);
    const __mmask16 opaque = _mm512_cmp_ps_mask(b3, one, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(w3, one, _CMP_EQ_OQ);
    const __mmask16 uncovered = _mm512_cmp_ps_mask(t, zero, _CMP_LE_OQ);
    const __m512 mixed = _mm512_mask_blend_ps(
        kAlphaLanes, _mm512_add_ps(_mm512_mul_ps(b, rest), _mm512_mul_ps(w, t)), one);
    if (__mmask16(opaque | __mmask16(~active)) == kAllLanes) return _mm512_mask_blend_ps(uncovered, mixed, b);
    const __m512 A = _mm512_add_ps(_mm512_mul_ps(b3, rest), _mm512_mul_ps(w3, t));
    const __m512 mixedPremultiplied = _mm512_div_ps(
        _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(b, b3), rest), _mm512_mul_ps(_mm512_mul_ps(w, w3), t)), A);
    __m512 r = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(w3, _mm512_set1_ps(0.001f), _CMP_LE_OQ), mixedPremultiplied, b);
    r = _mm512_mask_blend_ps(kAlphaLanes, r, A);
    r = _mm512_mask_blend_ps(opaque, r, mixed);
    return _mm512_mask_blend_ps(uncovered, r, b);
}

// smudgeRun four pixels a step; `consecutive` where pixel i + 1's wet texel
// follows pixel i's throughout the run, which then reads four at once. The
// last one to three pixels go through masked loads and stores.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void smudgeRunFour(float* pixels, const float* wetRun,
                                                                        const int* wetOffset, const float* coverage,
                                                                        int count, bool consecutive) {
    // Each pixel's coverage across its four lanes.
    const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    alignas(64) float gathered[16];
    for (int i = 0; i < count; i += 4) {
        const int n = std::min(4, count - i);
        const __mmask16 lanes = n == 4 ? kAllLanes : __mmask16((1u << (4 * n)) - 1u);
        float* p = pixels + std::ptrdiff_t(i) * 4;
        __m512 w;
        if (consecutive) {
            w = _mm512_maskz_loadu_ps(lanes, wetRun + wetOffset[i]);
        } else {
            for (int k = 0; k < n; ++k) std::memcpy(gathered + 4 * k, wetRun + wetOffset[i + k], 4 * sizeof(float));
            w = _mm512_maskz_load_ps(lanes, gathered);
        }
        const __m512 t = _mm512_maskz_permutexvar_ps(
            kAllLanes, spread, _mm512_maskz_loadu_ps(__mmask16((1u << n) - 1u), coverage + i));
        _mm512_mask_storeu_ps(p, lanes, smudgeFour(_mm512_maskz_loadu_ps(lanes, p), w, t, lanes));
    }
}

// smudgeRunFour over half-float pixels and wet content where they lie (the
// wet texel of pixel i at wetOffset[i] / 4 pixels into `wet`): widened and
// narrowed in the vectors, rounded as the run conversions round.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) void smudgeHalfRunFour(uint8_t* pixels, const uint8_t* wet,
                                                                                const int* wetOffset,
                                                                                const float* coverage, int count,
                                                                                bool consecutive) {
    const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    constexpr int kRounding = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    alignas(32) uint8_t gathered[32];
    for (int i = 0; i < count; i += 4) {
        const int n = std::min(4, count - i);
        const __mmask16 lanes = n == 4 ? kAllLanes : __mmask16((1u << (4 * n)) - 1u);
        uint8_t* p = pixels + std::ptrdiff_t(i) * 8;
        const uint8_t* w = wet + std::ptrdiff_t(wetOffset[i]) * 2;
        if (!consecutive) {
            for (int k = 0; k < n; ++k) std::memcpy(gathered + 8 * k, wet + std::ptrdiff_t(wetOffset[i + k]) * 2, 8);
            w = gathered;
        }
        const __m512 b = _mm512_maskz_cvtph_ps(kAllLanes, _mm256_maskz_loadu_epi16(lanes, p));
        const __m512 t = _mm512_maskz_permutexvar_ps(
            kAllLanes, spread, _mm512_maskz_loadu_ps(__mmask16((1u << n) - 1u), coverage + i));
        const __m512 r = smudgeFour(b, _mm512_maskz_cvtph_ps(kAllLanes, _mm256_maskz_loadu_epi16(lanes, w)), t, lanes);
        _mm256_mask_storeu_epi16(p, lanes, _mm512_maskz_cvtps_ph(kAllLanes, r, kRounding));
    }
}

// Four pixels of a colour-family wet dab at a time in the quarters of a
// vector (b the destinations, w the wet content over them, t their
// coverages): wetPixel's cases for a dab that does not smudge, chosen by
// masks, with its operations in its order, so its bits. `colour` is the
// dab's colour in each pixel's lanes, `load` its paint load (laid where
// above 0); a pixel of no coverage keeps its own. Lanes outside `active`
// (never stored) do not keep the opaque case from being taken alone.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512 paintFour(__m512 b, __m512 w, __m512 t, float load,
                                                                             __m512 colour,
                                                                             __mmask16 active = kAllLanes) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 b3 = _mm512_maskz_permute_ps(kAllLanes, b, 0xFF), w3 = _mm512_maskz_permute_ps(kAllLanes, w, 0xFF);
    const __mmask16 opaque = _mm512_cmp_ps_mask(b3, one, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(w3, one, _CMP_EQ_OQ);
    // Both opaque: the colours mixed by the coverage, alpha 1.
    __m512 mixed = _mm512_add_ps(_mm512_mul_ps(b, _mm512_sub_ps(one, t)), _mm512_mul_ps(w, t));
    __m512 A = one;
    if (__mmask16(opaque | __mmask16(~active)) != kAllLanes) {
        // Else the wet content laid over by its alpha times the coverage, its
        // own colour where nothing is left.
        const __m512 wt = _mm512_mul_ps(w3, t);
        const __m512 over = _mm512_add_ps(_mm512_mul_ps(b3, _mm512_sub_ps(one, wt)), wt);
        const __m512 a = _mm512_div_ps(wt, over);
        const __m512 laid = _mm512_mask_blend_ps(
            _mm512_cmp_ps_mask(over, zero, _CMP_GT_OQ), w,
            _mm512_add_ps(_mm512_mul_ps(b, _mm512_sub_ps(one, a)), _mm512_mul_ps(w, a)));
        mixed = _mm512_mask_blend_ps(opaque, laid, mixed);
        A = _mm512_mask_blend_ps(opaque, over, one);
    }
    if (load > 0.0f) {
        // The paint deposited by the coverage times the load; where all but
        // nothing is there after, the paint's colour (or the wet content's
        // where the load is all but none).
        const __m512 deposit = _mm512_mul_ps(t, _mm512_set1_ps(load));
        const __m512 F = _mm512_add_ps(_mm512_mul_ps(A, _mm512_sub_ps(one, deposit)), deposit);
        const __m512 k = _mm512_div_ps(deposit, F);
        const __m512 painted = _mm512_add_ps(_mm512_mul_ps(mixed, _mm512_sub_ps(one, k)), _mm512_mul_ps(colour, k));
        mixed = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(F, _mm512_set1_ps(0.0001f), _CMP_GT_OQ),
                                     load > 0.0001f ? colour : w, painted);
        A = F;
    }
    const __m512 r = _mm512_mask_blend_ps(kAlphaLanes, mixed, A);
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(t, zero, _CMP_LE_OQ), r, b);
}

// paintFour over a run of count float pixels, pixel i's wet content at wet +
// 4 i, its coverage coverage[i]; the last one to three through masked loads
// and stores.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void paintRunFour(const KivDabRasterizer::Dab& dab,
                                                                      float* pixels, const float* wet,
                                                                      const float* coverage, int count) {
    const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    const __m512 colour = _mm512_maskz_broadcast_f32x4(
        kAllLanes, _mm_set_ps(0.0f, dab.colour[2], dab.colour[1], dab.colour[0]));
    for (int i = 0; i < count; i += 4) {
        const int n = std::min(4, count - i);
        const __mmask16 lanes = n == 4 ? kAllLanes : __mmask16((1u << (4 * n)) - 1u);
        const __m512 t = _mm512_maskz_permutexvar_ps(
            kAllLanes, spread, _mm512_maskz_loadu_ps(__mmask16((1u << n) - 1u), coverage + i));
        float* p = pixels + std::ptrdiff_t(i) * 4;
        const __m512 w = _mm512_maskz_loadu_ps(lanes, wet + std::ptrdiff_t(i) * 4);
        const __m512 b = _mm512_maskz_loadu_ps(lanes, p);
        _mm512_mask_storeu_ps(p, lanes, paintFour(b, w, t, dab.wet.paintLoad, colour, lanes));
    }
}

// The 32 halves from `at` of which `lanes` are read (the others zeros), or
// written. Where all of them are, as in every step of a run but its last, as a
// whole vector: masked, the step took longer here even with every lane set.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i halvesAt(const void* at, __mmask32 lanes) {
    return lanes == __mmask32(~0u) ? _mm512_loadu_si512(at) : _mm512_maskz_loadu_epi16(lanes, at);
}

__attribute__((target("avx512f,avx512bw"), always_inline)) inline void putHalves(void* at, __mmask32 lanes,
                                                                                 __m512i halves) {
    if (lanes == __mmask32(~0u))
        _mm512_storeu_si512(at, halves);
    else
        _mm512_mask_storeu_epi16(at, lanes, halves);
}

// Sixteen pixels of half floats (64 halves from `halves`, the lanes `first`
// of the first eight pixels' and `second` of the last eight's; the others
// zeros) split into their channels, channel c in `channel[c]` as floats.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"), always_inline)) inline void splitSixteen(
    const void* halves, __mmask32 first, __mmask32 second, __m512 (&channel)[4]) {
    // Half 4 i + c of the two vectors side by side is pixel i's channel c: red
    // and green of the sixteen pixels gathered into one vector, blue and alpha
    // into another.
    alignas(64) static constexpr int16_t kRedGreen[32] = {0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40,
                                                          44, 48, 52, 56, 60, 1,  5,  9,  13, 17, 21,
                                                          25, 29, 33, 37, 41, 45, 49, 53, 57, 61};
    const __m512i redGreen = _mm512_load_si512(kRedGreen);
    const __m512i blueAlpha = _mm512_add_epi16(redGreen, _mm512_set1_epi16(2));
    const __m512i low = halvesAt(halves, first);
    const __m512i high = halvesAt(static_cast<const uint8_t*>(halves) + 64, second);
    const __m512i rg = _mm512_permutex2var_epi16(low, redGreen, high);
    const __m512i ba = _mm512_permutex2var_epi16(low, blueAlpha, high);
    channel[0] = _mm512_maskz_cvtph_ps(kAllLanes, _mm512_maskz_extracti64x4_epi64(0xFF, rg, 0));
    channel[1] = _mm512_maskz_cvtph_ps(kAllLanes, _mm512_maskz_extracti64x4_epi64(0xFF, rg, 1));
    channel[2] = _mm512_maskz_cvtph_ps(kAllLanes, _mm512_maskz_extracti64x4_epi64(0xFF, ba, 0));
    channel[3] = _mm512_maskz_cvtph_ps(kAllLanes, _mm512_maskz_extracti64x4_epi64(0xFF, ba, 1));
}

// Two channels of sixteen pixels narrowed to halves (rounded as the run
// conversions round), side by side in one vector.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"), always_inline)) inline __m512i narrowedPair(__m512 low,
                                                                                                   __m512 high) {
    constexpr int kRounding = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(_mm512_maskz_cvtps_ph(kAllLanes, low, kRounding)),
                                    _mm512_maskz_cvtps_ph(kAllLanes, high, kRounding), 1);
}

// splitSixteen undone: the channels narrowed and put back pixel by pixel,
// the lanes `first` and `second` stored.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"), always_inline)) inline void joinSixteen(
    const __m512 (&channel)[4], __mmask32 first, __mmask32 second, void* halves) {
    const __m512i rg = narrowedPair(channel[0], channel[1]), ba = narrowedPair(channel[2], channel[3]);
    // Half 4 i + c of the first eight pixels: red and green from the first
    // vector (lanes i, 16 + i), blue and alpha from the second (32 + i, 48 + i).
    alignas(64) static constexpr int16_t kPixels[32] = {0, 16, 32, 48, 1, 17, 33, 49, 2, 18, 34, 50, 3, 19, 35, 51,
                                                        4, 20, 36, 52, 5, 21, 37, 53, 6, 22, 38, 54, 7, 23, 39, 55};
    const __m512i pixels = _mm512_load_si512(kPixels);
    putHalves(halves, first, _mm512_permutex2var_epi16(rg, pixels, ba));
    putHalves(static_cast<uint8_t*>(halves) + 64, second,
              _mm512_permutex2var_epi16(rg, _mm512_add_epi16(pixels, _mm512_set1_epi16(8)), ba));
}

// paintFour sixteen pixels a step, each channel in a vector of its own (b the
// destinations', w the wet content's, t the coverages): its operations in its
// order lane by lane, so its bits, with a divide for sixteen pixels where it
// takes one for four. Lanes outside `active` do not keep the opaque case from
// being taken alone.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void paintSixteen(
    __m512 (&b)[4], const __m512 (&w)[4], __m512 t, float load, const __m512 (&colour)[3], __mmask16 active) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __mmask16 opaque = _mm512_cmp_ps_mask(b[3], one, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(w[3], one, _CMP_EQ_OQ);
    const __m512 rest = _mm512_sub_ps(one, t);
    __m512 mixed[3];
    for (int c = 0; c < 3; ++c) mixed[c] = _mm512_add_ps(_mm512_mul_ps(b[c], rest), _mm512_mul_ps(w[c], t));
    __m512 A = one;
    if (__mmask16(opaque | __mmask16(~active)) != kAllLanes) {
        const __m512 wt = _mm512_mul_ps(w[3], t);
        const __m512 over = _mm512_add_ps(_mm512_mul_ps(b[3], _mm512_sub_ps(one, wt)), wt);
        // Over an opaque canvas `over` is 1 in every lane, and the quotient wt itself.
        const __mmask16 overWhole = _mm512_cmp_ps_mask(over, one, _CMP_EQ_OQ);
        const __m512 a = __mmask16(overWhole | __mmask16(~active)) == kAllLanes ? wt : _mm512_div_ps(wt, over);
        const __mmask16 covered = _mm512_cmp_ps_mask(over, zero, _CMP_GT_OQ);
        for (int c = 0; c < 3; ++c) {
            const __m512 laid = _mm512_mask_blend_ps(
                covered, w[c], _mm512_add_ps(_mm512_mul_ps(b[c], _mm512_sub_ps(one, a)), _mm512_mul_ps(w[c], a)));
            mixed[c] = _mm512_mask_blend_ps(opaque, laid, mixed[c]);
        }
        A = _mm512_mask_blend_ps(opaque, over, one);
    }
    if (load > 0.0f) {
        const __m512 deposit = _mm512_mul_ps(t, _mm512_set1_ps(load));
        const __m512 F = _mm512_add_ps(_mm512_mul_ps(A, _mm512_sub_ps(one, deposit)), deposit);
        // Over paint already opaque F is 1 in every lane, and the quotient the deposit itself.
        const __mmask16 whole = _mm512_cmp_ps_mask(F, one, _CMP_EQ_OQ);
        const __m512 k = __mmask16(whole | __mmask16(~active)) == kAllLanes ? deposit : _mm512_div_ps(deposit, F);
        const __mmask16 left = _mm512_cmp_ps_mask(F, _mm512_set1_ps(0.0001f), _CMP_GT_OQ);
        for (int c = 0; c < 3; ++c) {
            const __m512 painted =
                _mm512_add_ps(_mm512_mul_ps(mixed[c], _mm512_sub_ps(one, k)), _mm512_mul_ps(colour[c], k));
            mixed[c] = _mm512_mask_blend_ps(left, load > 0.0001f ? colour[c] : w[c], painted);
        }
        A = F;
    }
    const __mmask16 uncovered = _mm512_cmp_ps_mask(t, zero, _CMP_LE_OQ);
    for (int c = 0; c < 3; ++c) b[c] = _mm512_mask_blend_ps(uncovered, mixed[c], b[c]);
    b[3] = _mm512_mask_blend_ps(uncovered, A, b[3]);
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

// A step of paintHalfRunSixteen over n (up to sixteen) pixels; n is a
// constant in the steps before a run's last, so their loads and stores are
// whole vectors.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"), always_inline)) inline void paintHalfStep(
    const KivDabRasterizer::Dab& dab, const __m512 (&colour)[3], uint8_t* pixels, const uint8_t* wet,
    const float* coverage, int n, std::ptrdiff_t pixelsAhead, std::ptrdiff_t wetAhead) {
    const __mmask16 active = n == 16 ? kAllLanes : __mmask16((1u << n) - 1u);
    const __mmask32 first = halvesOfPixels(n), second = halvesOfPixels(n - 8);
    __m512 b[4], w[4];
    fetchAhead(pixels, wet, pixelsAhead, wetAhead);
    splitSixteen(pixels, first, second, b);
    splitSixteen(wet, first, second, w);
    paintSixteen(b, w, _mm512_maskz_loadu_ps(active, coverage), dab.wet.paintLoad, colour, active);
    joinSixteen(b, first, second, pixels);
}

// paintRunFour over half floats (pixels and wet content both) sixteen pixels
// a step through paintSixteen, the last one to fifteen through masked loads
// and stores.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) void paintHalfRunSixteen(const KivDabRasterizer::Dab& dab,
                                                                                  uint8_t* pixels, const uint8_t* wet,
                                                                                  const float* coverage, int count,
                                                                                  std::ptrdiff_t pixelsAhead,
                                                                                  std::ptrdiff_t wetAhead) {
    const __m512 colour[3] = {_mm512_set1_ps(dab.colour[0]), _mm512_set1_ps(dab.colour[1]),
                              _mm512_set1_ps(dab.colour[2])};
    int i = 0;
    for (; i + 16 <= count; i += 16)
        paintHalfStep(dab, colour, pixels + std::ptrdiff_t(i) * 8, wet + std::ptrdiff_t(i) * 8, coverage + i, 16,
                      pixelsAhead, wetAhead);
    if (i < count)
        paintHalfStep(dab, colour, pixels + std::ptrdiff_t(i) * 8, wet + std::ptrdiff_t(i) * 8, coverage + i,
                      count - i, pixelsAhead, wetAhead);
}

// smudgeFour sixteen pixels a step, each channel in a vector of its own (b
// the destinations', w the wet content's, t the coverages): its operations
// in its order lane by lane, so its bits, the opaque case alone where it is
// every active lane's, and three divides for sixteen pixels where it takes
// four for four.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void smudgeSixteen(
    __m512 (&b)[4], const __m512 (&w)[4], __m512 t, __mmask16 active) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 rest = _mm512_sub_ps(one, t);
    const __mmask16 opaque = _mm512_cmp_ps_mask(b[3], one, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(w[3], one, _CMP_EQ_OQ);
    const __mmask16 uncovered = _mm512_cmp_ps_mask(t, zero, _CMP_LE_OQ);
    __m512 mixed[3];
    for (int c = 0; c < 3; ++c) mixed[c] = _mm512_add_ps(_mm512_mul_ps(b[c], rest), _mm512_mul_ps(w[c], t));
    if (__mmask16(opaque | __mmask16(~active)) == kAllLanes) {
        for (int c = 0; c < 3; ++c) b[c] = _mm512_mask_blend_ps(uncovered, mixed[c], b[c]);
        b[3] = _mm512_mask_blend_ps(uncovered, one, b[3]);
        return;
    }
    const __m512 A = _mm512_add_ps(_mm512_mul_ps(b[3], rest), _mm512_mul_ps(w[3], t));
    const __mmask16 clear = _mm512_cmp_ps_mask(w[3], _mm512_set1_ps(0.001f), _CMP_LE_OQ);
    for (int c = 0; c < 3; ++c) {
        const __m512 mixedPremultiplied = _mm512_div_ps(
            _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(b[c], b[3]), rest), _mm512_mul_ps(_mm512_mul_ps(w[c], w[3]), t)),
            A);
        const __m512 r = _mm512_mask_blend_ps(opaque, _mm512_mask_blend_ps(clear, mixedPremultiplied, b[c]), mixed[c]);
        b[c] = _mm512_mask_blend_ps(uncovered, r, b[c]);
    }
    b[3] = _mm512_mask_blend_ps(uncovered, _mm512_mask_blend_ps(opaque, A, one), b[3]);
}

// A step of smudgeHalfRunSixteen over n (up to sixteen) pixels, whole
// vectors where n is the constant sixteen, as paintHalfStep's.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"), always_inline)) inline void smudgeHalfStep(
    uint8_t* pixels, const uint8_t* wet, const float* coverage, int n, std::ptrdiff_t pixelsAhead,
    std::ptrdiff_t wetAhead) {
    const __mmask16 active = n == 16 ? kAllLanes : __mmask16((1u << n) - 1u);
    const __mmask32 first = halvesOfPixels(n), second = halvesOfPixels(n - 8);
    fetchAhead(pixels, wet, pixelsAhead, wetAhead);
    __m512 b[4], w[4];
    splitSixteen(pixels, first, second, b);
    splitSixteen(wet, first, second, w);
    smudgeSixteen(b, w, _mm512_maskz_loadu_ps(active, coverage), active);
    joinSixteen(b, first, second, pixels);
}

// smudgeHalfRunFour where the wet texels follow each other (the wet content
// of pixel i at wet + 8 i), sixteen pixels a step through smudgeSixteen; the
// next row's pixels and wet content (pixelsAhead and wetAhead bytes on) are
// fetched into the cache as this row's are laid.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) void smudgeHalfRunSixteen(
    uint8_t* pixels, const uint8_t* wet, const float* coverage, int count, std::ptrdiff_t pixelsAhead,
    std::ptrdiff_t wetAhead) {
    int i = 0;
    for (; i + 16 <= count; i += 16)
        smudgeHalfStep(pixels + std::ptrdiff_t(i) * 8, wet + std::ptrdiff_t(i) * 8, coverage + i, 16, pixelsAhead,
                       wetAhead);
    if (i < count)
        smudgeHalfStep(pixels + std::ptrdiff_t(i) * 8, wet + std::ptrdiff_t(i) * 8, coverage + i, count - i,
                       pixelsAhead, wetAhead);
}

const bool hasAVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

const bool hasAVX512 = [] {
    __builtin_cpu_init();
    // The wet columns' loops use AVX-512 DQ's conversions too.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}();

const bool hasFMA = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

// columnsOnTheTip for an upright wet dab where the processor has AVX-512,
// each column's wet column found too, eight columns a vector step: the
// places in double precision (the columns on the tip are one run, as the
// place only grows or only shrinks along the row), then the run's taps and
// wet columns narrowed as tapOf and wetIndex narrow them, their operations
// in their order, so the same run, taps and columns. The conversions take
// their zero-masked forms (every lane set), as above.
__attribute__((target("avx512f,avx512vl,avx512dq"))) inline __m512d placesOfColumns(__m512d scale, __m512d originX,
                                                                                    int first) {
    const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm512_mul_pd(scale, _mm512_sub_pd(_mm512_add_pd(_mm512_maskz_cvtepi32_pd(0xFF, x), _mm512_set1_pd(0.5)),
                                              originX));
}

// The first `count` of eight columns' taps (their firsts, seconds and
// weights, a vector of each) written out as Taps from `into`: each tap's
// three values picked in their order out of the three vectors, the values
// themselves untouched, eight values a store.
__attribute__((target("avx512f,avx512vl"), always_inline)) inline void storeEightTaps(__m256i first, __m256i second,
                                                                                     __m256 weight, int count,
                                                                                     Tap* into) {
    // A Tap is three ints (asserted with sixteenTaps): value j of the
    // written ones is value j % 3 of tap j / 3. Each store's firsts and
    // seconds are picked from both (seconds from 8 on), then its weights.
    const __m256i weights = _mm256_castps_si256(weight);
    const __m256i picks[3][2] = {
        {_mm256_setr_epi32(0, 8, 0, 1, 9, 0, 2, 10), _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 0, 0)},
        {_mm256_setr_epi32(0, 3, 11, 0, 4, 12, 0, 5), _mm256_setr_epi32(2, 0, 0, 3, 0, 0, 4, 0)},
        {_mm256_setr_epi32(13, 0, 6, 14, 0, 7, 15, 0), _mm256_setr_epi32(0, 5, 0, 0, 6, 0, 0, 7)}};
    constexpr __mmask8 weightLanes[3] = {0x24, 0x49, 0x92};
    int* const values = reinterpret_cast<int*>(into);
    for (int k = 0; k < 3 && 3 * count > 8 * k; ++k) {
        const __m256i these = _mm256_mask_permutexvar_epi32(
            _mm256_permutex2var_epi32(first, picks[k][0], second), weightLanes[k], picks[k][1], weights);
        const int left = std::min(8, 3 * count - 8 * k);
        _mm256_mask_storeu_epi32(values + 8 * k, __mmask8((1u << left) - 1u), these);
    }
}

__attribute__((target("avx512f,avx512vl,avx512dq"))) std::pair<int, int> wetColumnsWithAVX512(
    const KivDabRasterizer::Dab& dab, const std::array<double, 4>& inverse, int x0, int count, Tap* across,
    int* wetColumn) {
    const KivDabRasterizer::WetContent& wet = dab.wet;
    const __m512d originX = _mm512_set1_pd(dab.originX), scale = _mm512_set1_pd(inverse[0]);
    int inside = count, past = 0;
    for (int i = 0; i < count; i += 8) {
        const __mmask8 lanes = count - i >= 8 ? __mmask8(0xFF) : __mmask8((1u << (count - i)) - 1u);
        const __m512d u = placesOfColumns(scale, originX, x0 + i);
        // Neither below 0 nor from 1 on.
        const unsigned on = _mm512_mask_cmp_pd_mask(lanes, u, _mm512_setzero_pd(), _CMP_NLT_UQ) &
                            _mm512_mask_cmp_pd_mask(lanes, u, _mm512_set1_pd(1.0), _CMP_NGE_UQ);
        if (on == 0) continue;
        inside = std::min(inside, i + __builtin_ctz(on));
        past = i + 32 - __builtin_clz(on);
    }
    const int texels = dab.tip.width;
    const __m256 n = _mm256_set1_ps(float(texels)), wetN = _mm256_set1_ps(float(wet.width));
    const __m256i zero = _mm256_setzero_si256(), last = _mm256_set1_epi32(texels - 1),
                  wetLast = _mm256_set1_epi32(wet.width - 1);
    constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    for (int i = inside; i < past; i += 8) {
        const __m256 place = _mm512_maskz_cvtpd_ps(0xFF, placesOfColumns(scale, originX, x0 + i));
        __m256i first, second;
        __m256 weight;
        if (dab.tip.nearest) {
            first = second = _mm256_min_epi32(
                _mm256_max_epi32(_mm256_cvttps_epi32(_mm256_round_ps(_mm256_mul_ps(place, n), kFloor)), zero), last);
            weight = _mm256_setzero_ps();
        } else {
            const __m256 at = _mm256_sub_ps(_mm256_mul_ps(place, n), _mm256_set1_ps(0.5f));
            const __m256 whole = _mm256_round_ps(at, kFloor);
            const __m256i texel = _mm256_cvttps_epi32(whole);
            first = _mm256_min_epi32(_mm256_max_epi32(texel, zero), last);
            second = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(texel, _mm256_set1_epi32(1)), zero), last);
            weight = _mm256_sub_ps(at, whole);
        }
        const __m256 turned = _mm256_add_ps(
            _mm256_mul_ps(_mm256_set1_ps(wet.cosAngle),
                          _mm256_mul_ps(_mm256_sub_ps(place, _mm256_set1_ps(0.5f)), _mm256_set1_ps(wet.scaleX))),
            _mm256_set1_ps(0.5f));
        const __m256 wetAt = _mm256_round_ps(_mm256_sub_ps(_mm256_mul_ps(turned, wetN), _mm256_set1_ps(1.0f / 512.0f)), kFloor);
        const int taps = std::min(8, past - i);
        storeEightTaps(first, second, weight, taps, across + i);
        _mm256_mask_storeu_epi32(wetColumn + i, __mmask8((1u << taps) - 1u),
                                 _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(wetAt), zero), wetLast));
    }
    return {inside, past};
}

// columnsOnTheTip for an upright wet dab, each column's wet column found too.
[[gnu::always_inline]] inline std::pair<int, int> wetColumnsOnTheTip(const KivDabRasterizer::Dab& dab,
                                                                     const std::array<double, 4>& inverse, int x0,
                                                                     int count, Tap* across, int* wetColumn) {
    if (hasAVX512) return wetColumnsWithAVX512(dab, inverse, x0, count, across, wetColumn);
    const KivDabRasterizer::WetContent& wet = dab.wet;
    return columnsOnTheTip(dab, inverse, x0, count, across, [&](int i, double u) {
        wetColumn[i] = wetIndex(wet.cosAngle * ((float(u) - 0.5f) * wet.scaleX) + 0.5f, wet.width);
    });
}

// The lanes of a sixteen-lane step with `left` values still to do.
inline __mmask16 lanesOfSixteen(int left) { return left >= 16 ? kAllLanes : __mmask16((1u << left) - 1u); }

// Sixteen texels `l` filtered towards `r` by the weights at `weight` (of
// `lanes`): filtered()'s step along a row.
__attribute__((target("avx512f"), always_inline)) inline __m512 filteredAcross(__m512 l, __m512 r, const float* weight,
                                                                                __mmask16 lanes) {
    return _mm512_add_ps(l, _mm512_mul_ps(_mm512_sub_ps(r, l), _mm512_maskz_loadu_ps(lanes, weight)));
}

// The texels at `first` filtered towards those at `second` by the weights,
// sixteen at a time: the operations of filtered() along a row.
__attribute__((target("avx512f"))) void acrossFromTexels(const float* texels, const int* first, const int* second,
                                                       const float* weight, int count, float* into) {
    const __m512 zero = _mm512_setzero_ps();
    for (int i = 0; i < count; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(count - i);
        const __m512 left = _mm512_mask_i32gather_ps(zero, lanes, _mm512_maskz_loadu_epi32(lanes, first + i), texels, 4);
        const __m512 right =
            _mm512_mask_i32gather_ps(zero, lanes, _mm512_maskz_loadu_epi32(lanes, second + i), texels, 4);
        _mm512_mask_storeu_ps(into + i, lanes, filteredAcross(left, right, weight + i, lanes));
    }
}

// acrossFromTexels where the taps step one texel a column (an upright tip
// at its own size): the texels read where they lie instead of gathered.
__attribute__((target("avx512f"))) void acrossFromTexelsInStep(const float* left, const float* right,
                                                             const float* weight, int count, float* into) {
    for (int i = 0; i < count; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(count - i);
        const __m512 l = _mm512_maskz_loadu_ps(lanes, left + i), r = _mm512_maskz_loadu_ps(lanes, right + i);
        _mm512_mask_storeu_ps(into + i, lanes, filteredAcross(l, r, weight + i, lanes));
    }
}

// Sixteen half floats of a tip's row (those of `lanes`) widened and scaled by
// 255: the bits of widenRow's and of a multiply each.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m512 scaledHalves(const uint16_t* halves,
                                                                                              __mmask16 lanes) {
    const __m512 widened = _mm512_maskz_cvtph_ps(lanes, _mm256_maskz_loadu_epi16(lanes, halves));
    return _mm512_mul_ps(widened, _mm512_set1_ps(255.0f));
}

// A tip's row of half floats widened and scaled by 255 in one pass, sixteen a
// vector step.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void scaledHalvesWithAVX512(const uint16_t* halves, float* into,
                                                                                int count) {
    for (int i = 0; i < count; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(count - i);
        _mm512_mask_storeu_ps(into + i, lanes, scaledHalves(halves + i, lanes));
    }
}

// acrossFromTexelsInStep read from the tip's half floats, each texel widened
// and scaled as it is read rather than written out first. The same texels of
// the tip's next row (`ahead` halves on), which the next row of pixels reads,
// are fetched into the cache meanwhile: a large dab's tip falls out of it as
// the pixels under the dab pass through. A hint only.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void acrossFromHalvesInStep(const uint16_t* left,
                                                                                const uint16_t* right,
                                                                                const float* weight, int count,
                                                                                float* into, std::ptrdiff_t ahead) {
    for (int i = 0; i < count; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(count - i);
        _mm_prefetch(reinterpret_cast<const char*>(left + i + ahead), _MM_HINT_T0);
        const __m512 l = scaledHalves(left + i, lanes), r = scaledHalves(right + i, lanes);
        _mm512_mask_storeu_ps(into + i, lanes, filteredAcross(l, r, weight + i, lanes));
    }
}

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

static_assert(sizeof(Tap) == 3 * sizeof(int) && offsetof(Tap, second) == sizeof(int) &&
              offsetof(Tap, weight) == 2 * sizeof(int));

// The taps of sixteen columns from i (those of `lanes`, the first ones; the
// others zeros) split into their firsts, seconds and the bits of their weights.
struct SixteenTaps {
    __m512i first, second, weight;
};

// Value `value` of each of sixteen taps from the 48 values in a, b and c.
__attribute__((target("avx512f"), always_inline)) inline __m512i tapValues(__m512i a, __m512i b, __m512i c,
                                                                          int value) {
    const __m512i at = _mm512_add_epi32(
        _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                           _mm512_set1_epi32(3)),
        _mm512_set1_epi32(value));
    const __m512i low = _mm512_permutex2var_epi32(a, at, b);
    const __m512i thirtyTwo = _mm512_set1_epi32(32);
    return _mm512_mask_permutexvar_epi32(low, _mm512_cmpge_epi32_mask(at, thirtyTwo), _mm512_sub_epi32(at, thirtyTwo),
                                         c);
}

__attribute__((target("avx512f"), always_inline)) inline SixteenTaps sixteenTaps(const Tap* taps, int i,
                                                                                __mmask16 lanes) {
    // Three values a tap: the lanes' 48 values read in three vectors, then
    // each value's sixteen picked out of them, from the first two and then the third.
    const int* const values = reinterpret_cast<const int*>(taps + i);
    const uint64_t read = lanes == 0 ? 0 : (uint64_t(1) << (3 * (32 - __builtin_clz(lanes)))) - 1;
    const __m512i a = _mm512_maskz_loadu_epi32(__mmask16(read), values);
    const __m512i b = _mm512_maskz_loadu_epi32(__mmask16(read >> 16), values + 16);
    const __m512i c = _mm512_maskz_loadu_epi32(__mmask16(read >> 32), values + 32);
    return {_mm512_maskz_mov_epi32(lanes, tapValues(a, b, c, 0)), _mm512_maskz_mov_epi32(lanes, tapValues(a, b, c, 1)),
            _mm512_maskz_mov_epi32(lanes, tapValues(a, b, c, 2))};
}

__attribute__((target("avx512f"))) void AcrossTaps::setWithAVX512(const Tap* taps, int n) {
    count = n;
    inStep = false;
    stepFrom = stepTo = 0;
    const __m512i one = _mm512_set1_epi32(1);
    __m512i lowest = _mm512_set1_epi32(std::numeric_limits<int>::max());
    __m512i highest = _mm512_set1_epi32(std::numeric_limits<int>::min());
    for (int i = 0; i < n; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(n - i);
        const SixteenTaps these = sixteenTaps(taps, i, lanes);
        const __m512i l = these.first, r = these.second;
        lowest = _mm512_mask_min_epi32(lowest, lanes, lowest, _mm512_min_epi32(l, r));
        highest = _mm512_mask_max_epi32(highest, lanes, highest, _mm512_max_epi32(l, r));
    }
    start = _mm512_reduce_min_epi32(lowest);
    span = _mm512_reduce_max_epi32(highest) - start + 1;
    if (span > kSpan) return;
    const __m512i from = _mm512_set1_epi32(start);
    StepBits steps{};
    bool all = true;
    for (int i = 0; i < n; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(n - i);
        const SixteenTaps these = sixteenTaps(taps, i, lanes);
        const __m512i l = these.first, r = these.second;
        _mm512_mask_storeu_epi32(first + i, lanes, _mm512_sub_epi32(l, from));
        _mm512_mask_storeu_epi32(second + i, lanes, _mm512_sub_epi32(r, from));
        _mm512_mask_storeu_epi32(weight + i, lanes, these.weight);
        // Whether the next columns' taps are these moved on by one.
        const __mmask16 next = lanesOfSixteen(n - i - 1);
        const SixteenTaps after = sixteenTaps(taps, i + 1, next);
        const __mmask16 stepping = _mm512_mask_cmpeq_epi32_mask(next, after.first, _mm512_add_epi32(l, one)) &
                                   _mm512_mask_cmpeq_epi32_mask(next, after.second, _mm512_add_epi32(r, one));
        all = all && stepping == next;
        setStepBits(steps, i + 1, stepping);
    }
    inStep = all;
    if (inStep) return;
    stepFrom = firstStepBit(steps, 1, n, true) - 1;
    stepTo = firstStepBit(steps, stepFrom + 1, n, false);
}

// The tip's rows filtered across at a run's columns (`across`, their taps
// `taps`), kept while the next rows of pixels read the same rows of the tip:
// each row of the tip is then filtered across once a dab instead of once for
// each of the (about two) rows of pixels over it.
struct AcrossRows {
    static constexpr int kSpan = AcrossTaps::kSpan;
    // Columns in step from which they are read where they lie when the others are not.
    static constexpr int kInStepAtLeast = 32;
    const AcrossTaps& taps;
    const Tap* across = nullptr;
    const int count = 0;
    int row[2] = {-1, -1};
    alignas(64) float texels[kSpan];
    alignas(64) float values[2][kChunk];

    AcrossRows(const AcrossTaps& runTaps, const Tap* columnTaps)
        : taps(runTaps), across(columnTaps), count(runTaps.count) {}

    // Row ty of the tip filtered across, without giving up row `keep`.
    [[gnu::always_inline]] const float* of(const KivDabRasterizer::Plane& tip, int ty, int keep) {
        for (int slot = 0; slot < 2; ++slot)
            if (row[slot] == ty) return values[slot];
        const int slot = row[0] == keep ? 1 : 0;
        float* into = values[slot];
        if (taps.span <= kSpan) {
            const uint8_t* texelRow = tip.pixels + std::ptrdiff_t(ty) * tip.bytesPerRow;
            const uint16_t* halves = reinterpret_cast<const uint16_t*>(texelRow) + taps.start;
            if (tip.half && tip.bytesPerPixel == 2 && hasAVX512 &&
                (taps.inStep || taps.stepTo - taps.stepFrom >= kInStepAtLeast)) {
                // Neither written out nor read back: each texel of the columns
                // in step is widened and scaled as the filter reads it; the few
                // either side (by the tip's edge) each widen their own two texels.
                const int from = taps.inStep ? 0 : taps.stepFrom, to = taps.inStep ? count : taps.stepTo;
                acrossFromHalvesInStep(halves + taps.first[from], halves + taps.second[from], taps.weight + from,
                                       to - from, into + from, tip.bytesPerRow / 2);
                for (const auto& [a, b] : {std::pair{0, from}, std::pair{to, count}})
                    for (int i = a; i < b; ++i) {
                        const float left = KivHalfFloats::widen(halves[taps.first[i]]) * 255.0f;
                        into[i] = left + (KivHalfFloats::widen(halves[taps.second[i]]) * 255.0f - left) * taps.weight[i];
                    }
                row[slot] = ty;
                return into;
            }
            if (tip.half && tip.bytesPerPixel == 2 && hasAVX512) {
                scaledHalvesWithAVX512(halves, texels, taps.span);
            } else if (tip.half && tip.bytesPerPixel == 2) {
                KivHalfFloats::widenRow(halves, texels, std::size_t(taps.span));
                for (int k = 0; k < taps.span; ++k) texels[k] *= 255.0f;
            } else if (!tip.half && tip.bytesPerPixel == 1) {
                for (int k = 0; k < taps.span; ++k) texels[k] = float(texelRow[taps.start + k]);
            } else {
                for (int k = 0; k < taps.span; ++k) texels[k] = texel<true>(tip, taps.start + k, ty);
            }
            if (hasAVX512 && taps.inStep) {
                acrossFromTexelsInStep(texels + taps.first[0], texels + taps.second[0], taps.weight, count, into);
            } else if (hasAVX512 && taps.stepTo - taps.stepFrom >= kInStepAtLeast) {
                // The columns in step read where their texels lie, the few
                // either side (by the tip's edge) one by one, as the gathers would.
                const int from = taps.stepFrom, to = taps.stepTo;
                acrossFromTexelsInStep(texels + taps.first[from], texels + taps.second[from], taps.weight + from,
                                       to - from, into + from);
                for (const auto& [a, b] : {std::pair{0, from}, std::pair{to, count}})
                    for (int i = a; i < b; ++i) {
                        const float left = texels[taps.first[i]];
                        into[i] = left + (texels[taps.second[i]] - left) * taps.weight[i];
                    }
            } else if (hasAVX512) {
                acrossFromTexels(texels, taps.first, taps.second, taps.weight, count, into);
            } else {
                for (int i = 0; i < count; ++i) {
                    const float left = texels[taps.first[i]];
                    into[i] = left + (texels[taps.second[i]] - left) * taps.weight[i];
                }
            }
        } else {
            for (int i = 0; i < count; ++i) {
                const float left = texel<true>(tip, across[i].first, ty);
                into[i] = left + (texel<true>(tip, across[i].second, ty) - left) * across[i].weight;
            }
        }
        row[slot] = ty;
        return into;
    }
};

// The coverage of the pixels of a row of an upright dab whose columns take
// the rows' taps (pattern and flow applied), the bits filtered() gives; the
// pixels are the columns x0 + inside + i of row y.
[[gnu::always_inline]] inline void uprightCoverage(const KivDabRasterizer::Dab& dab, AcrossRows& rows,
                                                   const Tap& down, int x0, int inside, int y, float* coverage) {
    const int count = rows.count;
    const float* top = rows.of(dab.tip, down.first, down.second);
    const float* bottom = rows.of(dab.tip, down.second, down.first);
    const float weight = down.weight;
    const float flow = dab.flow;
    if (!patternedDab(dab)) {
        // One pass, each coverage's operations in the order of the three below.
        for (int i = 0; i < count; ++i)
            coverage[i] = (top[i] + (bottom[i] - top[i]) * weight) * (1.0f / 255.0f) * flow;
        return;
    }
    for (int i = 0; i < count; ++i) coverage[i] = (top[i] + (bottom[i] - top[i]) * weight) * (1.0f / 255.0f);
    for (int i = 0; i < count; ++i)
        coverage[i] = KivDabRasterizer::patternCoverage(dab.pattern, coverage[i], dab.documentX + x0 + (inside + i) + 0.5,
                                                        dab.documentY + y + 0.5);
    for (int i = 0; i < count; ++i) coverage[i] *= flow;
}

// Which of the sixteen coverages from i (of count) are above 0, a bit each.
__attribute__((target("avx512f"), always_inline)) inline unsigned coveredOfSixteen(const float* coverage, int i,
                                                                                   int count) {
    const __mmask16 lanes = lanesOfSixteen(count - i);
    return unsigned(
        _mm512_mask_cmp_ps_mask(lanes, _mm512_maskz_loadu_ps(lanes, coverage + i), _mm512_setzero_ps(), _CMP_GT_OQ));
}

// coveredRun sixteen coverages a vector step, from either end.
__attribute__((target("avx512f"))) std::pair<int, int> coveredRunWithAVX512(const float* coverage, int count) {
    int first = count;
    for (int i = 0; i < count; i += 16)
        if (const unsigned covered = coveredOfSixteen(coverage, i, count)) {
            first = i + __builtin_ctz(covered);
            break;
        }
    if (first == count) return {count, count};
    for (int i = (count - 1) / 16 * 16;; i -= 16)
        if (const unsigned covered = coveredOfSixteen(coverage, i, count))
            return {first, i + 32 - __builtin_clz(covered)};
}

// The run [first, end) of a row's coverages from the first above 0 to the
// last: the pixels either side keep their bits, so they are left alone
// (most of a round tip's square is outside the disc near its top and bottom).
[[gnu::always_inline]] inline std::pair<int, int> coveredRun(const float* coverage, int count) {
    if (hasAVX512) return coveredRunWithAVX512(coverage, count);
    int first = 0, end = count;
    while (first < end && !(coverage[first] > 0.0f)) ++first;
    while (end > first && !(coverage[end - 1] > 0.0f)) --end;
    return {first, end};
}

// Whether the wet dab's quad and wet content are both upright.
inline bool uprightWet(const KivDabRasterizer::Dab& dab) {
    return dab.acrossY == 0.0 && dab.downX == 0.0 && dab.wet.sinAngle == 0.0f;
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

// wetChunkOf's wet columns read by the run [inside, past) where the processor
// has AVX-512, sixteen columns a vector step: the same values found.
__attribute__((target("avx512f"))) void wetSpanWithAVX512(WetChunk& chunk) {
    const int inside = chunk.inside, n = chunk.past - chunk.inside;
    const int* const column = chunk.wetColumn + inside;
    __m512i lowest = _mm512_set1_epi32(std::numeric_limits<int>::max());
    __m512i highest = _mm512_set1_epi32(std::numeric_limits<int>::min());
    for (int i = 0; i < n; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(n - i);
        const __m512i each = _mm512_maskz_loadu_epi32(lanes, column + i);
        lowest = _mm512_mask_min_epi32(lowest, lanes, lowest, each);
        highest = _mm512_mask_max_epi32(highest, lanes, highest, each);
    }
    chunk.wetFirst = _mm512_reduce_min_epi32(lowest);
    chunk.wetSpan = _mm512_reduce_max_epi32(highest) - chunk.wetFirst + 1;
    const __m512i first = _mm512_set1_epi32(chunk.wetFirst), one = _mm512_set1_epi32(1);
    bool consecutive = true;
    for (int i = 0; i < n; i += 16) {
        const __mmask16 lanes = lanesOfSixteen(n - i);
        const __m512i each = _mm512_maskz_loadu_epi32(lanes, column + i);
        _mm512_mask_storeu_epi32(chunk.wetOffset + inside + i, lanes,
                                 _mm512_slli_epi32(_mm512_sub_epi32(each, first), 2));
        // Whether the next columns read the wet columns after these.
        const __mmask16 next = lanesOfSixteen(n - i - 1);
        consecutive = consecutive && _mm512_mask_cmpeq_epi32_mask(next, _mm512_maskz_loadu_epi32(next, column + i + 1),
                                                                  _mm512_add_epi32(each, one)) == next;
    }
    chunk.consecutive = consecutive;
}

void wetChunkOf(const KivDabRasterizer::Dab& dab, const std::array<double, 4>& inverse, int x0, int count,
                WetChunk& chunk) {
    const auto [inside, past] = wetColumnsOnTheTip(dab, inverse, x0, count, chunk.across, chunk.wetColumn);
    chunk.inside = inside;
    chunk.past = past;
    if (inside >= past) return;
    if (hasAVX512) {
        wetSpanWithAVX512(chunk);
    } else {
        const auto [lowest, highest] = std::minmax_element(chunk.wetColumn + inside, chunk.wetColumn + past);
        chunk.wetFirst = *lowest;
        chunk.wetSpan = *highest - *lowest + 1;
        chunk.consecutive = true;
        for (int i = inside; i < past; ++i) {
            chunk.wetOffset[i] = (chunk.wetColumn[i] - chunk.wetFirst) * 4;
            chunk.consecutive =
                chunk.consecutive && (i == inside || chunk.wetColumn[i] == chunk.wetColumn[i - 1] + 1);
        }
    }
    chunk.taps.set(chunk.across + inside, past - inside);
}

// The chunk of columns from x0 of a dab laid over the columns [left, right):
// the one worked out before, from `chunks` (one for every kChunk columns
// from left), else worked out now into `own`.
[[gnu::always_inline]] inline const WetChunk& chunkAt(const KivDabRasterizer::Dab& dab,
                                                     const std::array<double, 4>& inverse, int left, int right, int x0,
                                                     const WetChunk* chunks, WetChunk& own) {
    if (chunks) return chunks[(x0 - left) / kChunk];
    wetChunkOf(dab, inverse, x0, std::min(kChunk, right - x0), own);
    return own;
}

// A wet dab over any quad: every covered pixel's place on the tip found on its
// own, as the program's interpolated coordinate; pixels of no coverage keep
// their bits.
template <int64_t Format>
[[gnu::always_inline]] inline void layTurnedWetRows(const KivDabRasterizer::Dab& dab,
                                                    const KivDabRasterizer::Target& target,
                                                    const std::array<double, 4>& inverse, int left, int right,
                                                    int first, int end) {
    const bool patterned = patternedDab(dab);
    alignas(64) float pixels[kChunk * 4];
    for (int y = first; y < end; ++y) {
        uint8_t* row = target.pixels + std::ptrdiff_t(y) * target.bytesPerRow;
        const double ry = y + 0.5 - dab.originY;
        for (int x0 = left; x0 < right; x0 += kChunk) {
            const int count = std::min(kChunk, right - x0);
            uint8_t* run = row + std::ptrdiff_t(x0) * Pixels<Format>::kBytes;
            bool loaded = false;
            for (int i = 0; i < count; ++i) {
                const double rx = x0 + i + 0.5 - dab.originX;
                const double u = inverse[0] * rx + inverse[1] * ry, v = inverse[2] * rx + inverse[3] * ry;
                if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
                float t = sampleOf<true>(dab.tip, float(u), float(v));
                if (patterned)
                    t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x0 + i + 0.5,
                                                          dab.documentY + y + 0.5);
                t *= dab.flow;
                if (t <= 0.0f) continue;
                if (!loaded) {
                    Pixels<Format>::loadRun(run, pixels, count);
                    loaded = true;
                }
                int wx = 0, wy = 0;
                wetPlace(dab.wet, float(u), float(v), wx, wy);
                float w[4];
                wetTexel(dab.wet, wx, wy, w);
                wetPixel(dab, t, w, pixels + std::ptrdiff_t(i) * 4);
            }
            if (loaded) Pixels<Format>::storeRun(run, pixels, count);
        }
    }
}

// Where an upright wet dab's rows lie on its tip and its wet content, from
// the dab's terms copied out once a call: read from the dab, each row would
// load them again (the loops write pixels through byte pointers, which may
// alias it). The operations are those of the per-pixel loop, in its order.
struct UprightRows {
    double scale, originY;
    int tipHeight, wetHeight;
    bool nearest;
    float wetCos, wetScaleY;

    UprightRows(const KivDabRasterizer::Dab& dab, const std::array<double, 4>& inverse)
        : scale(inverse[3]), originY(dab.originY), tipHeight(dab.tip.height), wetHeight(dab.wet.height),
          nearest(dab.tip.nearest), wetCos(dab.wet.cosAngle), wetScaleY(dab.wet.scaleY) {}

    // Row y's place down the tip: off it below 0 or from 1 on.
    double placeOf(int y) const { return scale * (y + 0.5 - originY); }
    Tap downAt(double v) const { return tapOf(float(v), tipHeight, nearest); }
    int wetRowAt(double v) const { return wetIndex(wetCos * ((float(v) - 0.5f) * wetScaleY) + 0.5f, wetHeight); }
};

// A wet dab whose quad and wet content are both upright: the tip's taps and
// the wet content's column hang on the pixel's column alone, its row's on its
// row alone, so each is found once (the places the per-pixel loop finds: its
// terms of the other axis are zeros).
template <int64_t Format>
[[gnu::always_inline]] inline void layUprightWetRows(const KivDabRasterizer::Dab& dab,
                                                     const KivDabRasterizer::Target& target,
                                                     const std::array<double, 4>& inverse, int left, int right,
                                                     int first, int end, const WetChunk* chunks) {
    const KivDabRasterizer::Plane& tip = dab.tip;
    const KivDabRasterizer::WetContent& wet = dab.wet;
    const bool patterned = patternedDab(dab);
    const UprightRows places(dab, inverse);
    uint8_t* const targetPixels = target.pixels;
    const uint8_t* const wetPixels = wet.pixels;
    const int targetBytesPerRow = target.bytesPerRow, wetBytesPerRow = wet.bytesPerRow;
    alignas(64) float pixels[kChunk * 4];
    // The wet content's columns under a run, widened once a row (a run reads
    // at most a little more than its own width of them unless the dab is
    // larger than the wet content, which then widens pixel by pixel).
    constexpr int kWetSpan = kChunk + 2;
    alignas(64) float wetRun[kWetSpan * 4];
    alignas(64) float coverage[kChunk];
    WetChunk own;
    for (int x0 = left; x0 < right; x0 += kChunk) {
        const WetChunk& chunk = chunkAt(dab, inverse, left, right, x0, chunks, own);
        const int inside = chunk.inside, past = chunk.past;
        if (inside >= past) continue;
        const Tap* const across = chunk.across;
        const int* const wetColumn = chunk.wetColumn;
        const int* const wetOffset = chunk.wetOffset;
        const int wetFirst = chunk.wetFirst, wetSpan = chunk.wetSpan;
        const bool consecutive = chunk.consecutive;
        const bool widenRuns = wet.half && wetSpan <= kWetSpan;
        // A smudge that lays no paint takes two pixels a vector step where the
        // processor can (four with AVX-512), its coverage found a row at a time.
        const bool vectorRuns = widenRuns && hasAVX2 && wet.smudges && !(wet.paintLoad > 0.0f);
        // Read only where the runs are vectors (constructing it costs nothing).
        AcrossRows acrossRows(chunk.taps, across + inside);
        for (int y = first; y < end; ++y) {
            const double v = places.placeOf(y);
            if (v < 0 || v >= 1) continue;
            const Tap down = places.downAt(v);
            const int wetRow = places.wetRowAt(v);
            uint8_t* run = targetPixels + std::ptrdiff_t(y) * targetBytesPerRow +
                           std::ptrdiff_t(x0 + inside) * Pixels<Format>::kBytes;
            const uint8_t* wetHalves = wetPixels + std::ptrdiff_t(wetRow) * wetBytesPerRow + std::ptrdiff_t(wetFirst) * 8;
            if constexpr (Format == KivPixelFormat::RGBAHalf) {
                // Half floats both: the pixels and the wet content are widened in the vectors.
                if (vectorRuns && hasAVX512) {
                    uprightCoverage(dab, acrossRows, down, x0, inside, y, coverage);
                    const auto [from, to] = coveredRun(coverage, past - inside);
                    if (from < to && consecutive)
                        smudgeHalfRunSixteen(run + std::ptrdiff_t(from) * 8,
                                             wetHalves + std::ptrdiff_t(wetOffset[inside + from]) * 2, coverage + from,
                                             to - from, targetBytesPerRow, wetBytesPerRow);
                    else if (from < to)
                        smudgeHalfRunFour(run + std::ptrdiff_t(from) * 8, wetHalves, wetOffset + inside + from,
                                          coverage + from, to - from, consecutive);
                    continue;
                }
            }
            Pixels<Format>::loadRun(run, pixels, past - inside);
            if (widenRuns) KivDabPixels<KivPixelFormat::RGBAHalf>::loadRun(wetHalves, wetRun, wetSpan);
            if (vectorRuns) {
                uprightCoverage(dab, acrossRows, down, x0, inside, y, coverage);
                if (hasAVX512)
                    smudgeRunFour(pixels, wetRun, wetOffset + inside, coverage, past - inside, consecutive);
                else
                    smudgeRun(dab, pixels, wetRun, wetOffset + inside, coverage, past - inside);
                Pixels<Format>::storeRun(run, pixels, past - inside);
                continue;
            }
            for (int i = inside; i < past; ++i) {
                float t = filtered<true>(tip, across[i], down);
                if (patterned)
                    t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x0 + i + 0.5,
                                                          dab.documentY + y + 0.5);
                t *= dab.flow;
                if (t <= 0.0f) continue;
                if (widenRuns) {
                    wetPixel(dab, t, wetRun + std::ptrdiff_t(wetColumn[i] - wetFirst) * 4,
                             pixels + std::ptrdiff_t(i - inside) * 4);
                } else {
                    float w[4];
                    wetTexel(wet, wetColumn[i], wetRow, w);
                    wetPixel(dab, t, w, pixels + std::ptrdiff_t(i - inside) * 4);
                }
            }
            Pixels<Format>::storeRun(run, pixels, past - inside);
        }
    }
}

// A wet dab of the colour family (it does not smudge) whose quad and wet
// content are upright, four pixels a vector step: the tip's coverage and the
// wet content's columns found as layUprightWetRows finds them, the coverage a
// row at a time as the smudge's, and the wet texels under a run gathered in
// its order (read where they lie when they follow each other).
template <int64_t Format>
[[gnu::always_inline]] inline void layUprightPaintRows(const KivDabRasterizer::Dab& dab,
                                                       const KivDabRasterizer::Target& target,
                                                       const std::array<double, 4>& inverse, int left, int right,
                                                       int first, int end, const WetChunk* chunks) {
    const KivDabRasterizer::WetContent& wet = dab.wet;
    const UprightRows places(dab, inverse);
    uint8_t* const targetPixels = target.pixels;
    const uint8_t* const wetPixels = wet.pixels;
    const int targetBytesPerRow = target.bytesPerRow, wetBytesPerRow = wet.bytesPerRow;
    alignas(64) float pixels[kChunk * 4];
    alignas(64) float wetRun[(kChunk + 2) * 4];
    alignas(64) float wetTexels[kChunk * 4];
    alignas(64) float coverage[kChunk];
    WetChunk own;
    for (int x0 = left; x0 < right; x0 += kChunk) {
        const WetChunk& chunk = chunkAt(dab, inverse, left, right, x0, chunks, own);
        const int inside = chunk.inside, past = chunk.past;
        if (inside >= past) continue;
        const int* const wetColumn = chunk.wetColumn;
        const int count = past - inside;
        const int wetFirst = chunk.wetFirst, wetSpan = chunk.wetSpan;
        // Half floats over little more than the run's width are widened a row
        // at once (read in place where the pixels' texels follow each other);
        // else each pixel's texel is taken in its own turn.
        const bool widened = wet.half && wetSpan <= kChunk + 2;
        const bool inPlace = widened && chunk.consecutive;
        AcrossRows rows(chunk.taps, chunk.across + inside);
        for (int y = first; y < end; ++y) {
            const double v = places.placeOf(y);
            if (v < 0 || v >= 1) continue;
            const int wetRow = places.wetRowAt(v);
            uprightCoverage(dab, rows, places.downAt(v), x0, inside, y, coverage);
            uint8_t* run = targetPixels + std::ptrdiff_t(y) * targetBytesPerRow +
                           std::ptrdiff_t(x0 + inside) * Pixels<Format>::kBytes;
            const uint8_t* wetHalves =
                widened ? wetPixels + std::ptrdiff_t(wetRow) * wetBytesPerRow + std::ptrdiff_t(wetFirst) * 8 : nullptr;
            if constexpr (Format == KivPixelFormat::RGBAHalf) {
                // Half floats both, read where they lie.
                if (inPlace) {
                    const auto [from, to] = coveredRun(coverage, count);
                    if (from < to)
                        paintHalfRunSixteen(dab, run + std::ptrdiff_t(from) * 8, wetHalves + std::ptrdiff_t(from) * 8,
                                            coverage + from, to - from, targetBytesPerRow, wetBytesPerRow);
                    continue;
                }
            }
            if (widened) KivDabPixels<KivPixelFormat::RGBAHalf>::loadRun(wetHalves, wetRun, wetSpan);
            for (int i = 0; !inPlace && i < count; ++i) {
                float* texel = wetTexels + std::ptrdiff_t(i) * 4;
                if (widened)
                    std::memcpy(texel, wetRun + std::ptrdiff_t(wetColumn[inside + i] - wetFirst) * 4, 4 * sizeof(float));
                else
                    wetTexel(wet, wetColumn[inside + i], wetRow, texel);
            }
            Pixels<Format>::loadRun(run, pixels, count);
            paintRunFour(dab, pixels, inPlace ? wetRun : wetTexels, coverage, count);
            Pixels<Format>::storeRun(run, pixels, count);
        }
    }
}

template <int64_t Format>
[[gnu::always_inline]] inline void layWetRows(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target,
                                              const std::array<double, 4>& inverse, int left, int right, int first,
                                              int end, const WetChunk* chunks) {
    if (uprightWet(dab) && !dab.wet.smudges && hasAVX512)
        layUprightPaintRows<Format>(dab, target, inverse, left, right, first, end, chunks);
    else if (uprightWet(dab))
        layUprightWetRows<Format>(dab, target, inverse, left, right, first, end, chunks);
    else
        layTurnedWetRows<Format>(dab, target, inverse, left, right, first, end);
}

// Each accumulation its own loops.
template <int64_t Format>
[[gnu::always_inline]] inline void layRows(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target,
                                           const std::array<double, 4>& inverse, int left, int right, int first,
                                           int end, WidenedTip* kept) {
    switch (dab.accumulation) {
    case Accumulation::Mono:
        layMonoRows<Format, Accumulation::Mono>(dab, target, inverse, left, right, first, end, kept);
        break;
    case Accumulation::MonoNudged:
        layMonoRows<Format, Accumulation::MonoNudged>(dab, target, inverse, left, right, first, end, kept);
        break;
    case Accumulation::Blended:
        layRowsWith<Format>(dab, target, inverse, left, right, first, end,
                            Accumulator<Accumulation::Blended, false, false>{dab}, kept);
        break;
    case Accumulation::BlendedRed:
        layRowsWith<Format>(dab, target, inverse, left, right, first, end,
                            Accumulator<Accumulation::BlendedRed, false, false>{dab}, kept);
        break;
    case Accumulation::Wet:
        // Laid by layWetInto.
        break;
    }
}

// The loops for the widest vectors the processor has.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void layInto(
    const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target, const std::array<double, 4>& inverse,
    int left, int right, int first, int end, WidenedTip* kept) {
    switch (target.format) {
    case KivPixelFormat::RGBAHalf:
        layRows<KivPixelFormat::RGBAHalf>(dab, target, inverse, left, right, first, end, kept);
        break;
    case KivPixelFormat::RGBA8:
        layRows<KivPixelFormat::RGBA8>(dab, target, inverse, left, right, first, end, kept);
        break;
    case KivPixelFormat::OneComponent8:
        layRows<KivPixelFormat::OneComponent8>(dab, target, inverse, left, right, first, end, kept);
        break;
    default: break;
    }
}

// The wet loops for the widest vectors the processor has, reading the chunks
// of columns worked out before where given.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void layWetInto(
    const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target, const std::array<double, 4>& inverse,
    int left, int right, int first, int end, const WetChunk* chunks) {
    if (target.format == KivPixelFormat::RGBAHalf)
        layWetRows<KivPixelFormat::RGBAHalf>(dab, target, inverse, left, right, first, end, chunks);
    else if (target.format == KivPixelFormat::RGBA8)
        layWetRows<KivPixelFormat::RGBA8>(dab, target, inverse, left, right, first, end, chunks);
}

// The corners' bounding box in target pixels: [left, right) × [top, bottom).
std::array<int, 4> boundsOf(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target) {
    const double xs[4] = {dab.originX, dab.originX + dab.acrossX, dab.originX + dab.downX,
                          dab.originX + dab.acrossX + dab.downX};
    const double ys[4] = {dab.originY, dab.originY + dab.acrossY, dab.originY + dab.downY,
                          dab.originY + dab.acrossY + dab.downY};
    const auto clampTo = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    return {clampTo(std::floor(*std::min_element(xs, xs + 4)), target.width),
            clampTo(std::ceil(*std::max_element(xs, xs + 4)), target.width),
            clampTo(std::floor(*std::min_element(ys, ys + 4)), target.height),
            clampTo(std::ceil(*std::max_element(ys, ys + 4)), target.height)};
}

}  // namespace

std::optional<KivDabRasterizer::Plane> KivDabRasterizer::planeOfStorage(KivStorage2* storage, bool nearest) {
    if (!storage || storage->isCleanedUp() || storage->halfPacked()) return std::nullopt;
    const int64_t format = storage->format();
    if (format != KivPixelFormat::OneComponent8 && format != KivPixelFormat::RGBA8 &&
        format != KivPixelFormat::OneComponentHalf)
        return std::nullopt;
    storage->moveToRAM();
    if (!storage->data8() || storage->width() < 1 || storage->height() < 1) return std::nullopt;
    return Plane{storage->data8(), storage->width(),     storage->height(),
                 storage->bytesPerRow(), storage->bytesPerPixel(), nearest,
                 format == KivPixelFormat::OneComponentHalf};
}

KivDabRasterizer::Pattern KivDabRasterizer::patternOfOperation(KivOperation2& operation) {
    Pattern pattern;
    const int width = operation.parameter(KivParameterKey::patternWidth).intValue();
    if (width < 1) return pattern;
    const auto plane = planeOfStorage(operation.auxStorage().get(),
                                      std::max(operation.filtering(), operation.auxFiltering()) == GL_NEAREST);
    if (!plane) return pattern;
    pattern.plane = *plane;
    pattern.width = width;
    pattern.height = operation.parameter(KivParameterKey::patternHeight).intValue();
    pattern.blending = operation.parameter(KivParameterKey::patternBlending).intValue();
    pattern.invert = operation.parameter(KivParameterKey::patternInvert).intValue() == 1;
    pattern.scale = operation.parameter(KivParameterKey::patternScale).floatValue();
    pattern.brightness = operation.parameter(KivParameterKey::patternBrightness).floatValue();
    pattern.contrastSlant =
        float(KivDrawShaders::patternContrastSlant(operation.parameter(KivParameterKey::patternContrast).doubleValue()));
    pattern.opacity = operation.parameter(KivParameterKey::patternOpacity).floatValue();
    // A period of no pixels or a scale of nothing would divide by zero.
    if (pattern.width < 3 || pattern.height < 3 || pattern.scale <= 0) pattern.width = 0;
    return pattern;
}

std::optional<KivDabRasterizer::WetContent> KivDabRasterizer::wetContentOf(KivStorage2* storage) {
    if (!storage || storage->isCleanedUp() || storage->halfPacked()) return std::nullopt;
    const int64_t format = storage->format();
    if (format != KivPixelFormat::RGBAHalf && format != KivPixelFormat::RGBA8) return std::nullopt;
    storage->moveToRAM();
    if (!storage->data8() || storage->width() < 1 || storage->height() < 1) return std::nullopt;
    WetContent wet;
    wet.pixels = storage->data8();
    wet.width = storage->width();
    wet.height = storage->height();
    wet.bytesPerRow = storage->bytesPerRow();
    wet.half = format == KivPixelFormat::RGBAHalf;
    return wet;
}

bool KivDabRasterizer::laysInto(int64_t format) {
    return format == KivPixelFormat::RGBAHalf || format == KivPixelFormat::RGBA8 ||
           format == KivPixelFormat::OneComponent8;
}

std::optional<KivDabRasterizer::Accumulation> KivDabRasterizer::accumulationOf(const KivOperation2& operation) {
    // The fetch variant derives from the plain one: ask for it first.
    if (dynamic_cast<const KivDrawMonoFetchOperation*>(&operation)) return Accumulation::MonoNudged;
    if (dynamic_cast<const KivDrawMonoOperation*>(&operation)) return Accumulation::Mono;
    if (dynamic_cast<const KivDrawGLMonoOperation*>(&operation)) return Accumulation::Blended;
    if (dynamic_cast<const KivDrawGLOneComponentOperation*>(&operation)) return Accumulation::BlendedRed;
    if (dynamic_cast<const KivDrawWetMonoOperation*>(&operation) ||
        dynamic_cast<const KivDrawWetColorOperation*>(&operation))
        return Accumulation::Wet;
    return std::nullopt;
}

KivDabRasterizer::Settings KivDabRasterizer::settingsOfOperation(KivOperation2& operation) {
    Settings settings;
    settings.accumulation = accumulationOf(operation);
    if (!settings.accumulation) return settings;
    // The colour family reads its tip as auxiliary 2 and its wet content as input 2.
    settings.colourFamily = dynamic_cast<const KivDrawWetColorOperation*>(&operation) != nullptr;
    settings.applyColour = operation.parameter(KivParameterKey::applyInputColor).intValue() > 0;
    if (*settings.accumulation == Accumulation::Mono || *settings.accumulation == Accumulation::MonoNudged ||
        *settings.accumulation == Accumulation::Wet) {
        settings.patternWanted = operation.parameter(KivParameterKey::patternWidth).intValue() >= 1;
        settings.pattern = patternOfOperation(operation);
    }
    return settings;
}

std::optional<KivDabRasterizer::Dab> KivDabRasterizer::dabOfOperation(KivOperation2& operation) {
    return dabOfOperation(operation, settingsOfOperation(operation));
}

std::optional<KivDabRasterizer::Dab> KivDabRasterizer::dabOfOperation(KivOperation2& operation,
                                                                      const Settings& given) {
    if (!given.accumulation) return std::nullopt;
    const Settings& settings = given;
    Dab dab;
    dab.accumulation = *settings.accumulation;
    const bool colourFamily = settings.colourFamily;
    const int tipFiltering = colourFamily ? (operation.auxFiltering2() > 0 ? operation.auxFiltering2() : operation.filtering())
                                          : (operation.filtering2() > 0 ? operation.filtering2() : operation.filtering());
    const auto tip = planeOfStorage(colourFamily ? operation.auxStorage2().get() : operation.inputStorage2().get(),
                                    tipFiltering == GL_NEAREST);
    if (!tip) return std::nullopt;
    dab.tip = *tip;
    if (dab.accumulation == Accumulation::Wet) {
        const auto wet = wetContentOf(colourFamily ? operation.inputStorage2().get() : operation.auxStorage2().get());
        if (!wet) return std::nullopt;
        dab.wet = *wet;
        // An absent parameter reads as 0: one look-up each, not two.
        const auto parameter = [&](const QString& name) { return operation.parameter(name).floatValue(); };
        const float angle = parameter(KivParameterKey::wetAngle);
        dab.wet.cosAngle = std::cos(angle);
        dab.wet.sinAngle = std::sin(angle);
        dab.wet.scaleX = parameter(KivParameterKey::wetScaleX);
        dab.wet.scaleY = parameter(KivParameterKey::wetScaleY);
        const float load = operation.inputAlpha2() >= -2.0f ? operation.inputAlpha2()
                                                            : parameter(KivParameterKey::inputAlpha2);
        dab.wet.paintLoad = load;
        dab.wet.smudges = !colourFamily && load < 0.0f;
    }
    if (const auto& points = operation.inputPoints()) {
        const auto& p = *points;
        dab.originX = p[0].x;
        dab.originY = p[0].y;
        dab.acrossX = p[1].x - p[0].x;
        dab.acrossY = p[1].y - p[0].y;
        dab.downX = p[2].x - p[0].x;
        dab.downY = p[2].y - p[0].y;
    } else {
        const CGRect r = operation.inputRect();
        dab.originX = r.origin.x;
        dab.originY = r.origin.y;
        dab.acrossX = r.size.width;
        dab.downY = r.size.height;
    }
    const auto floatParameter = [&](const QString& name, float property, float fallback) {
        if (property >= 0.0f) return property;
        return operation.hasParameter(name) ? operation.parameter(name).floatValue() : fallback;
    };
    dab.flow = floatParameter(KivParameterKey::inputAlpha, operation.inputAlpha(), 1.0f);
    dab.maxAlpha = floatParameter(KivParameterKey::maxAlpha, operation.maxAlpha(), 1.0f);
    const KivColorPixel pixel = operation.inputColorPixel();
    if (pixel.r >= 0.0) {
        dab.colour[0] = float(pixel.r);
        dab.colour[1] = float(pixel.g);
        dab.colour[2] = float(pixel.b);
    } else if (operation.hasParameter(KivParameterKey::inputColor)) {
        const Color colour = operation.parameter(KivParameterKey::inputColor).colorValue();
        dab.colour[0] = float(colour.red());
        dab.colour[1] = float(colour.green());
        dab.colour[2] = float(colour.blue());
    }
    dab.applyColour = settings.applyColour;
    if (const auto& output = operation.outputStorage()) {
        const CGRect untrimmed = output->untrimmedRectInDocumentSpace();
        dab.documentX = untrimmed.origin.x;
        dab.documentY = untrimmed.origin.y;
    }
    if (dab.accumulation == Accumulation::Mono || dab.accumulation == Accumulation::MonoNudged ||
        dab.accumulation == Accumulation::Wet) {
        dab.pattern = settings.pattern;
        // Of the settings only the pattern's filtering may change within a call
        // (a dab with hard edges filters nearest): each dab reads it, as the
        // programs bind the pattern with each dab's filtering. A wet dab's
        // drawable also sets its wet content, turn, scale and load dab by dab (read above).
        if (dab.pattern.plane.pixels)
            dab.pattern.plane.nearest = std::max(operation.filtering(), operation.auxFiltering()) == GL_NEAREST;
        // The dab's own pattern opacity, when set, outweighs the parameter.
        if (operation.patternOpacity() >= 0.0f) dab.pattern.opacity = operation.patternOpacity();
        if (settings.patternWanted && dab.pattern.plane.pixels == nullptr) return std::nullopt;
    }
    return dab;
}

std::pair<int, int> KivDabRasterizer::rowsOf(const Dab& dab, const Target& target) {
    const auto bounds = boundsOf(dab, target);
    return {bounds[2], bounds[3]};
}

// What an upright wet dab laid into a target works out once for all its
// rows: a chunk for every kChunk columns of its bounds across the target.
struct KivDabRasterizer::WetColumns {
    int left = 0, right = 0;
    std::vector<WetChunk> chunks;
    // What the chunks hang on besides the bounds: the same for a dab moved
    // up or down (over a tile under another), whose columns are then these.
    double originX = 0, across = 0;
    int tipWidth = 0, wetWidth = 0;
    bool nearest = false;
    float wetCos = 0, wetScale = 0;

    // Those of the dab over the columns [left, right), its inverse's first term `across`.
    void setFrom(const Dab& dab, double inverseAcross, int from, int to) {
        left = from;
        right = to;
        originX = dab.originX;
        across = inverseAcross;
        tipWidth = dab.tip.width;
        wetWidth = dab.wet.width;
        nearest = dab.tip.nearest;
        wetCos = dab.wet.cosAngle;
        wetScale = dab.wet.scaleX;
    }

    bool sameAs(const WetColumns& other) const {
        return left == other.left && right == other.right && originX == other.originX && across == other.across &&
               tipWidth == other.tipWidth && wetWidth == other.wetWidth && nearest == other.nearest &&
               wetCos == other.wetCos && wetScale == other.wetScale;
    }

    // The same for columns the same as others (sameAs), zeros of either sign
    // taken as one; mostly another for others.
    uint64_t key() const {
        uint64_t key = 0;
        const auto mix = [&](uint64_t value) {
            key = (key ^ value) * 0x9E3779B97F4A7C15ull;
            key ^= key >> 29;
        };
        mix(std::bit_cast<uint64_t>(originX + 0.0));
        mix(std::bit_cast<uint64_t>(across + 0.0));
        mix(uint64_t(uint32_t(left)) << 32 | uint32_t(right));
        mix(uint64_t(uint32_t(tipWidth)) << 32 | uint32_t(wetWidth));
        mix(uint64_t(std::bit_cast<uint32_t>(wetCos + 0.0f)) << 32 | std::bit_cast<uint32_t>(wetScale + 0.0f));
        mix(nearest ? 1 : 0);
        return key;
    }

    // Works out the chunks of the dab over the columns [left, right), setFrom's.
    void findChunks(const Dab& dab, const std::array<double, 4>& inverse) {
        chunks.resize(std::size_t((right - left + kChunk - 1) / kChunk));
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const int x0 = left + int(c) * kChunk;
            wetChunkOf(dab, inverse, x0, std::min(kChunk, right - x0), chunks[c]);
        }
    }
};

namespace {

// lay() with the tip's rows kept in `kept` (null: none kept) for the dry loops.
void layDab(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target,
            const KivDabRasterizer::WetColumns* columns, int first, int end, WidenedTip* kept) {
    using WetColumns = KivDabRasterizer::WetColumns;
    if (!target.pixels || !dab.tip.pixels || !KivDabRasterizer::laysInto(target.format)) return;
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    if (std::abs(det) < 1e-12) return;
    // From a point relative to the origin to its place (u, v) on the tip.
    const std::array<double, 4> inverse = {dab.downY / det, -dab.downX / det, -dab.acrossY / det, dab.acrossX / det};
    const auto bounds = boundsOf(dab, target);
    first = std::max(first, bounds[2]);
    end = std::min(end, bounds[3]);
    if (bounds[0] >= bounds[1] || first >= end) return;
    if (dab.accumulation != Accumulation::Wet) {
        layInto(dab, target, inverse, bounds[0], bounds[1], first, end, kept);
        return;
    }
    // Columns worked out for others (another dab, a target of another width) are not read.
    bool columnsFit = columns && !columns->chunks.empty() && uprightWet(dab);
    if (columnsFit) {
        WetColumns these;
        these.setFrom(dab, inverse[0], bounds[0], bounds[1]);
        columnsFit = columns->sameAs(these);
    }
    layWetInto(dab, target, inverse, bounds[0], bounds[1], first, end, columnsFit ? columns->chunks.data() : nullptr);
}

}  // namespace

void KivDabRasterizer::lay(const Dab& dab, const Target& target, int first, int end) {
    layDab(dab, target, nullptr, first, end, nullptr);
}

void KivDabRasterizer::lay(const Dab& dab, const Target& target, const WetColumns* columns, int first, int end) {
    layDab(dab, target, columns, first, end, nullptr);
}

void KivDabRasterizer::lay(const std::vector<Dab>& dabs, const Target& target, int first, int end) {
    WidenedTip kept;
    for (const Dab& dab : dabs) layDab(dab, target, nullptr, first, end, &kept);
}

KivDabRasterizer::WetColumnsStore::WetColumnsStore() = default;

KivDabRasterizer::WetColumnsStore::~WetColumnsStore() = default;

const KivDabRasterizer::WetColumns* KivDabRasterizer::WetColumnsStore::of(const Dab& dab, const Target& target) {
    if (dab.accumulation != Accumulation::Wet || !uprightWet(dab) || !target.pixels || !dab.tip.pixels ||
        !laysInto(target.format))
        return nullptr;
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    if (std::abs(det) < 1e-12) return nullptr;
    // lay()'s inverse, of which the columns take the first term.
    const std::array<double, 4> inverse = {dab.downY / det, -dab.downX / det, -dab.acrossY / det, dab.acrossX / det};
    const auto bounds = boundsOf(dab, target);
    if (bounds[0] >= bounds[1] || bounds[2] >= bounds[3]) return nullptr;
    // Set up as the next to be made, but made only where none made before is the same.
    if (used_ == made_.size()) made_.push_back(std::make_unique<WetColumns>());
    keys_.resize(made_.size());
    WetColumns& columns = *made_[used_];
    columns.setFrom(dab, inverse[0], bounds[0], bounds[1]);
    const uint64_t key = columns.key();
    for (std::size_t i = 0; i < used_; ++i)
        if (keys_[i] == key && made_[i]->sameAs(columns)) return made_[i].get();
    columns.findChunks(dab, inverse);
    keys_[used_++] = key;
    return &columns;
}

std::optional<std::pair<int, int>> KivDabRasterizer::wetRowsOf(const Dab& dab, const Target& target, int first,
                                                               int end) {
    return WetRows(dab, target).of(first, end);
}

KivDabRasterizer::WetRows::WetRows(const Dab& dab, const Target& target) {
    if (dab.accumulation != Accumulation::Wet) return;
    // The rows the upright loops (layUprightWetRows, layUprightPaintRows) read, found as they find them.
    turned_ = !uprightWet(dab);
    if (turned_) return;
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    const auto bounds = boundsOf(dab, target);
    if (std::abs(det) < 1e-12 || bounds[0] >= bounds[1] || bounds[2] >= bounds[3]) return;
    down_ = dab.acrossX / det;
    originY_ = dab.originY;
    cosAngle_ = dab.wet.cosAngle;
    scaleY_ = dab.wet.scaleY;
    wetHeight_ = dab.wet.height;
    const auto onTheTip = [&](int y) {
        const double v = down_ * (y + 0.5 - originY_);
        return v >= 0 && v < 1;
    };
    // Each step from a row to its place on the tip (the sum, the product)
    // keeps the order of the rows or turns it round, so the rows on the tip
    // run unbroken: a run of rows holds those of them between its ends.
    int top = bounds[2], bottom = bounds[3] - 1;
    while (top <= bottom && !onTheTip(top)) ++top;
    while (bottom > top && !onTheTip(bottom)) --bottom;
    top_ = top;
    bottom_ = bottom;
}

std::optional<std::pair<int, int>> KivDabRasterizer::WetRows::of(int first, int end) const {
    if (turned_) return std::nullopt;
    const int top = std::max(first, top_), bottom = std::min(end - 1, bottom_);
    if (top > bottom) return std::pair{0, 0};
    // Each step from a row to its wet row (the place on the tip, its rounding
    // to single precision, the sums and the rounding down) keeps the order of
    // the rows or turns it round, so their wet rows are bounded by those of
    // the first and the last of them.
    const auto wetRow = [&](int y) {
        const double v = down_ * (y + 0.5 - originY_);
        return wetIndex(cosAngle_ * ((float(v) - 0.5f) * scaleY_) + 0.5f, wetHeight_);
    };
    const int upper = wetRow(top), lower = wetRow(bottom);
    return std::pair{std::min(upper, lower), std::max(upper, lower) + 1};
}

namespace {

// The dither noise of the finalize program at a texture coordinate.
inline float noiseHash(float n, float seed) { return KivDitherNoise::hash(n, seed); }
inline float noiseRand(float u, float v, float seed) {
    return KivDitherNoise::noise(noiseHash(u, seed), noiseHash(v, seed));
}

template <int64_t In, int64_t Out>
void finalizeRows(const KivDabRasterizer::Finalize& pass, const KivDabRasterizer::Target& input,
                  const KivDabRasterizer::Target& output, int width, int first, int end) {
    for (int y = first; y < end; ++y) {
        const uint8_t* from = input.pixels + std::ptrdiff_t(y) * input.bytesPerRow;
        uint8_t* to = output.pixels + std::ptrdiff_t(y) * output.bytesPerRow;
        const float v = (float(y) + 0.5f) / float(output.height);
        alignas(64) float run[kChunk * 4];
        for (int x = 0; x < width; ++x) {
            const int inRun = x % kChunk;
            if (inRun == 0)
                Pixels<In>::loadRun(from + std::ptrdiff_t(x) * Pixels<In>::kBytes, run, std::min(kChunk, width - x));
            float* p = run + std::ptrdiff_t(inRun) * 4;
            float c = KivDabRasterizer::patternCoverage(pass.pattern, p[3], pass.documentX + x + 0.5,
                                                        pass.documentY + y + 0.5);
            if (pass.ditherStrength > 0.00001f && c > 0.00001f) {
                const float scaled = c * pass.ditherStrength;
                const float whole = std::floor(scaled);
                const float u = (float(x) + 0.5f) / float(output.width);
                c = (scaled - whole > noiseRand(u, v, pass.ditherSeed) ? whole + 1.0f : whole) / pass.ditherStrength;
            }
            if (pass.applyColour)
                for (int k = 0; k < 3; ++k) p[k] = pass.colour[k];
            p[3] = pass.wetCurve ? KivDabRasterizer::sample(*pass.wetCurve, c, 0.0f) : c;
            if (inRun == kChunk - 1 || x == width - 1)
                Pixels<Out>::storeRun(to + std::ptrdiff_t(x - inRun) * Pixels<Out>::kBytes, run, inRun + 1);
        }
    }
}

template <int64_t In>
void finalizeInto(const KivDabRasterizer::Finalize& pass, const KivDabRasterizer::Target& input,
                  const KivDabRasterizer::Target& output, int width, int first, int end) {
    if (output.format == KivPixelFormat::RGBAHalf)
        finalizeRows<In, KivPixelFormat::RGBAHalf>(pass, input, output, width, first, end);
    else if (output.format == KivPixelFormat::RGBA8)
        finalizeRows<In, KivPixelFormat::RGBA8>(pass, input, output, width, first, end);
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void finalizeAll(
    const KivDabRasterizer::Finalize& pass, const KivDabRasterizer::Target& input,
    const KivDabRasterizer::Target& output, int width, int first, int end) {
    if (input.format == KivPixelFormat::RGBAHalf)
        finalizeInto<KivPixelFormat::RGBAHalf>(pass, input, output, width, first, end);
    else if (input.format == KivPixelFormat::RGBA8)
        finalizeInto<KivPixelFormat::RGBA8>(pass, input, output, width, first, end);
}

// The tone weights of the sponge and dodge and burn programs.
inline float sinusLow(float v) {
    const float a = 2.0f * 3.14159f * v;
    if (v < 0.25f) return std::sin(a);
    if (v < 0.75f) return 0.5f + 0.5f * std::sin(a);
    return 0.0f;
}
inline float sinusMid(float v) { return 0.5f + 0.5f * std::sin(2.0f * 3.14159f * (v - 0.25f)); }
inline float sinusHigh(float v) { return sinusLow(1.0f - v); }
inline float linearHigh(float v) { return v < 0.3f ? 0.0f : (v - 0.3f) / 0.7f; }
inline float maxOf3(const float c[3]) { return std::max(std::max(c[0], c[1]), c[2]); }
inline float minOf3(const float c[3]) { return std::min(std::min(c[0], c[1]), c[2]); }

// The sponge's multiplier of the colour's distance from its grey l.
inline float spongeMultiplier(int mode, const float b[3], float l) {
    constexpr float s = 0.5f;
    const float top = maxOf3(b);
    const float v = top > 0.0f ? (top - minOf3(b)) / top : 0.0f;
    float m = 1.0f;
    if (mode == 1) {
        m = 1.0f - s;
    } else if (mode == 2) {
        m = (1.7f - 1.0f) * 2.0f * s + 1.0f;
    } else if (mode == 3) {
        const float d = sinusLow(0.75f * v) + 0.5f;
        m = std::max(0.0f, v - 0.2f * d * 2.0f * s);
        if (v > 0.0f) m = m / v;
    } else if (mode == 4) {
        const float d = sinusLow(0.75f * v) + 0.5f;
        m = v + 0.2f * d;
        if (v > 0.0f) m = m / v;
        m = (m - 1.0f) * 2.0f * s + 1.0f;
    }
    if (mode == 2 || mode == 4) {
        // Saturating stops where the first channel would leave 0 to 1.
        for (int c = 0; c < 3; ++c) {
            if (b[c] < l) m = std::min(m, l / (l - b[c]));
            if (b[c] > l) m = std::min(m, (l - 1.0f) / (l - b[c]));
        }
        m = std::max(1.0f, m);
    }
    return m;
}

// The dodged or burnt colour of b for the mode (1-8) and its multiplier m.
inline void dodgeOrBurn(int mode, const float b[3], float adjusted[3], float& m) {
    float d[3] = {1.0f, 1.0f, 1.0f};
    float (*weight)(float) = nullptr;
    float p = 1.0f;
    m = 0.1f;
    switch (mode) {
    case 1: weight = sinusLow, m = 0.10f; break;
    case 2: weight = sinusMid, m = 0.16f, p = 1.5f; break;
    case 3: weight = sinusHigh, m = 0.20f; break;
    case 5: weight = sinusLow, m = -0.07f; break;
    case 6: weight = sinusMid, m = -0.1f, p = 1.5f; break;
    case 7: weight = linearHigh, m = -0.15f; break;
    case 8: m = -0.1f; break;
    default: break;
    }
    if (weight)
        for (int c = 0; c < 3; ++c) d[c] = weight(b[c]);
    m = 5.0f * m;
    const float e = std::pow(std::max(maxOf3(d), 0.0f), p) * m;
    for (int c = 0; c < 3; ++c) adjusted[c] = b[c] + e;
    // Only the brightness changes: the channels keep their ratios; black stays black.
    const float brightest = maxOf3(b);
    const float scale = brightest > 0.0f ? maxOf3(adjusted) / brightest : 1.0f;
    for (int c = 0; c < 3; ++c) adjusted[c] = b[c] * scale;
}

// The coverage dithered to whole levels, as the tool merges' programs dither it.
template <typename Noise>
[[gnu::always_inline]] inline float ditherCoverage(float k, float levels, Noise noise) {
    if (levels <= 0.1f || k <= 0.00001f) return k;
    const float x = k * levels;
    const float whole = std::floor(x);
    return (whole + (x - whole >= noise() ? 1.0f : 0.0f)) / levels;
}

// One pixel of the stroke's merge: drawOver of the stroke programs and the tool
// merges. `noise` gives the pixel's dither threshold, asked only where the
// coverage is dithered.
template <typename Noise>
[[gnu::always_inline]] inline void mergePixel(const KivDabRasterizer::Merge& pass, const float b[4], const float t[4],
                                              Noise noise, float o[4]) {
    using Kind = KivDabRasterizer::MergeKind;
    if (pass.kind == Kind::Single) {
        o[0] = t[0], o[1] = t[1], o[2] = t[2];
        o[3] = pass.opaqueResult ? 1.0f : (pass.forceOpaqueTop ? 1.0f : t[3]) * pass.opacity;
        return;
    }
    float k = t[3] * pass.opacity;
    if (pass.kind == Kind::Sponge || pass.kind == Kind::DodgeBurn) {
        float changed[3] = {b[0], b[1], b[2]};
        float m = 1.0f;
        if (pass.kind == Kind::Sponge) {
            const float l = 0.3f * b[0] + 0.59f * b[1] + 0.11f * b[2];
            m = spongeMultiplier(pass.mode, b, l);
            for (int c = 0; c < 3; ++c) changed[c] = l + (b[c] - l) * m;
        } else if (pass.mode >= 1 && pass.mode <= 8) {
            dodgeOrBurn(pass.mode, b, changed, m);
        } else {
            for (int c = 0; c < 4; ++c) o[c] = b[c];
            return;
        }
        k = ditherCoverage(k, pass.ditherStrength * std::abs(m) * 0.5f, noise);
        for (int c = 0; c < 3; ++c) o[c] = b[c] + (changed[c] - b[c]) * k;
        o[3] = b[3];
        return;
    }
    if (pass.kind == Kind::Eraser && !pass.lockAlpha) {
        o[0] = b[0], o[1] = b[1], o[2] = b[2];
        o[3] = b[3] * (1.0f - k);
        return;
    }
    if (pass.kind == Kind::Normal && pass.ditherStrength > 0.1f && k > 0.00001f) {
        const float scaled = k * pass.ditherStrength;
        const float whole = std::floor(scaled);
        k = (scaled - whole > noise() ? whole + 1.0f : whole) / pass.ditherStrength;
    }
    const float a = pass.lockAlpha ? b[3] : b[3] + (1.0f - b[3]) * k;
    const float f = pass.lockAlpha ? k : (a > 0.0f ? k / a : 0.0f);
    for (int c = 0; c < 3; ++c) o[c] = b[c] + (t[c] - b[c]) * f;
    o[3] = a;
}

// mergeNormalRun four pixels a vector step, for as many whole steps as the run
// has; answers the pixels merged. Dithered, it is the Normal merge with dither
// (strength above 0.1, which the caller checks), each pixel's threshold taken
// from `noise` (one a pixel): mergePixel's operations in the same order, so the
// bits are its bits; the rest of the run goes through mergePixel.
template <bool Dithered>
__attribute__((target("avx512f"))) int mergeNormalQuads(const KivDabRasterizer::Merge& pass, const float* b,
                                                        const float* t, const float* noise, float* o, int count) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), opacity = _mm512_set1_ps(pass.opacity);
    const __m512 strength = _mm512_set1_ps(pass.ditherStrength), least = _mm512_set1_ps(0.00001f);
    // Each pixel's threshold in its four lanes.
    const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::ptrdiff_t at = std::ptrdiff_t(i) * 4;
        const __m512 under = _mm512_loadu_ps(b + at), over = _mm512_loadu_ps(t + at);
        __m512 k = _mm512_mul_ps(_mm512_maskz_permute_ps(0xFFFF, over, 0xFF), opacity);
        if constexpr (Dithered) {
            const __m512 threshold =
                _mm512_maskz_permutexvar_ps(0xFFFF, spread, _mm512_maskz_loadu_ps(0x000F, noise + i));
            const __m512 scaled = _mm512_mul_ps(k, strength);
            const __m512 whole =
                _mm512_maskz_roundscale_ps(0xFFFF, scaled, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __mmask16 up = _mm512_cmp_ps_mask(_mm512_sub_ps(scaled, whole), threshold, _CMP_GT_OQ);
            const __m512 dithered = _mm512_div_ps(_mm512_mask_add_ps(whole, up, whole, one), strength);
            k = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(k, least, _CMP_GT_OQ), k, dithered);
        }
        const __m512 b3 = _mm512_maskz_permute_ps(0xFFFF, under, 0xFF);
        __m512 a = b3, f = k;
        if (!pass.lockAlpha) {
            a = _mm512_add_ps(b3, _mm512_mul_ps(_mm512_sub_ps(one, b3), k));
            f = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(a, zero, _CMP_GT_OQ), zero, _mm512_div_ps(k, a));
        }
        const __m512 mixed = _mm512_add_ps(under, _mm512_mul_ps(_mm512_sub_ps(over, under), f));
        _mm512_storeu_ps(o + at, _mm512_mask_blend_ps(0x8888, mixed, a));
    }
    return i;
}

// Two pixels of the Normal merge without dither at a time, each in its own half
// of a vector: mergePixel's operations in the same order (no fused
// multiply-add), so the bits are its bits. An odd last pixel goes through mergePixel.
__attribute__((target("avx2"))) void mergeNormalRun(const KivDabRasterizer::Merge& pass, const float* b,
                                                    const float* t, float* o, int count) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), opacity = _mm256_set1_ps(pass.opacity);
    int i = processorHasAVX512 ? mergeNormalQuads<false>(pass, b, t, nullptr, o, count) : 0;
    for (; i + 2 <= count; i += 2) {
        const std::ptrdiff_t at = std::ptrdiff_t(i) * 4;
        const __m256 under = _mm256_loadu_ps(b + at), over = _mm256_loadu_ps(t + at);
        const __m256 k = _mm256_mul_ps(_mm256_permute_ps(over, 0xFF), opacity);
        const __m256 b3 = _mm256_permute_ps(under, 0xFF);
        __m256 a = b3, f = k;
        if (!pass.lockAlpha) {
            a = _mm256_add_ps(b3, _mm256_mul_ps(_mm256_sub_ps(one, b3), k));
            f = _mm256_blendv_ps(zero, _mm256_div_ps(k, a), _mm256_cmp_ps(a, zero, _CMP_GT_OQ));
        }
        const __m256 mixed = _mm256_add_ps(under, _mm256_mul_ps(_mm256_sub_ps(over, under), f));
        _mm256_storeu_ps(o + at, _mm256_blend_ps(mixed, a, 0x88));
    }
    if (i < count) {
        const std::ptrdiff_t at = std::ptrdiff_t(i) * 4;
        mergePixel(pass, b + at, t + at, [] { return 0.0f; }, o + at);
    }
}

// The Normal merge without dither or locked alpha over a bottom of zeros, for
// bytes out: each pixel the top's colour with its coverage k = alpha × opacity
// as alpha where k is positive and finite, else no colour with k as alpha. It
// is mergeNormalRun's arithmetic over zeros, step by step: a = 0 + (1 − 0)·k =
// k, so f = k / k = 1 and 0 + (t − 0)·1 = t; where f is 0 (k not positive) the
// colour is 0 + t·0, which stores as byte 0 (a NaN too), and where k is
// infinite f and the colour are NaN, byte 0 again. The same bytes then,
// without reading the bottom or dividing.
[[gnu::always_inline]] inline void mergeNormalOverClear(float opacity, const float* __restrict t,
                                                        float* __restrict o, int count) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i) {
        const float* p = t + std::ptrdiff_t(i) * 4;
        float* q = o + std::ptrdiff_t(i) * 4;
        const float k = p[3] * opacity;
        const bool coloured = k > 0.0f && k <= kLargest;
        q[0] = coloured ? p[0] : 0.0f;
        q[1] = coloured ? p[1] : 0.0f;
        q[2] = coloured ? p[2] : 0.0f;
        q[3] = k;
    }
}

const bool processorHasF16C = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return processorHasAVX2 && __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
}();

// Two pixels of half floats from `halves` as mergeNormalOverClear lays them
// and KivDabPixels rounds them to bytes (clamped to 0…1 with a NaN as 0, times
// 255, plus a half, truncated): their eight bytes in 16-bit lanes.
__attribute__((target("avx2,f16c"), always_inline)) inline __m128i twoPixelsOverClear(const uint8_t* halves,
                                                                                     __m256 weight) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 t = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves)));
    const __m256 k = _mm256_mul_ps(_mm256_permute_ps(t, 0xFF), weight);
    const __m256 coloured = _mm256_and_ps(_mm256_cmp_ps(k, zero, _CMP_GT_OQ),
                                          _mm256_cmp_ps(k, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ));
    __m256 o = _mm256_blend_ps(_mm256_and_ps(t, coloured), k, 0x88);
    // The maximum answers its second operand, zero, for a NaN.
    o = _mm256_min_ps(_mm256_max_ps(o, zero), one);
    const __m256i bytes =
        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(o, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
    return _mm_packus_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// Four pixels of half floats from `halves` as twoPixelsOverClear lays them: their sixteen bytes.
__attribute__((target("avx2,f16c"), always_inline)) inline __m128i fourPixelsOverClear(const uint8_t* halves,
                                                                                      __m256 weight) {
    return _mm_packus_epi16(twoPixelsOverClear(halves, weight), twoPixelsOverClear(halves + 16, weight));
}

// mergeNormalOverClear from half floats straight to bytes, four pixels a step,
// without the runs of floats in between: the same operations, the same bytes.
// The last pixels of a run not a multiple of four go through the same step
// from a copy padded with zeros, whose bytes past them are dropped: a dab's
// narrow rectangle has such pixels on every row.
__attribute__((target("avx2,f16c"))) void mergeHalvesOverClear(float opacity, const uint8_t* top, uint8_t* out,
                                                               int count) {
    const __m256 weight = _mm256_set1_ps(opacity);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::ptrdiff_t at = std::ptrdiff_t(i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at * 4), fourPixelsOverClear(top + at * 8, weight));
    }
    if (i == count) return;
    const std::size_t rest = std::size_t(count - i);
    alignas(16) uint8_t halves[32] = {};
    alignas(16) uint8_t bytes[16];
    std::memcpy(halves, top + std::ptrdiff_t(i) * 8, rest * 8);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), fourPixelsOverClear(halves, weight));
    std::memcpy(out + std::ptrdiff_t(i) * 4, bytes, rest * 4);
}

// Four pixels of half floats as twoPixelsOverClear lays them, in one vector:
// their sixteen values as whole numbers, 0…255 or below 0 for byte 0. The
// same bytes by fewer steps: the clamp below 0 and the maximum's NaN → 0 are
// left to the signed saturation of the packing (a NaN or an infinity truncates
// to the lowest integer); the minimum takes 1 first, so that it answers a NaN
// as it is; uncoloured lanes are zeroed by its mask. At full opacity every
// value scaled is a half float, whose product by 255 (at most 19 significant
// bits) is exact in a float: the fused multiply-add then rounds once, as the
// addition after the product did.
template <bool WholeOpacity>
__attribute__((target("avx512f,avx512bw,avx512vl,fma"), always_inline)) inline __m512i fourPixelsOverClearAsInts(
    __m256i halves, __m512 weight) {
    const __m512 t = _mm512_maskz_cvtph_ps(kAllLanes, halves);
    // The coverage k = alpha × opacity in the alpha lanes, the colour in the others.
    const __m512 k = WholeOpacity ? t : _mm512_mask_mul_ps(t, kAlphaLanes, t, weight);
    const __m512 coverage = _mm512_maskz_permute_ps(kAllLanes, k, 0xFF);
    const __mmask16 coloured = _mm512_mask_cmp_ps_mask(
        _mm512_cmp_ps_mask(coverage, _mm512_setzero_ps(), _CMP_GT_OQ), coverage,
        _mm512_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ);
    const __m512 o = _mm512_maskz_min_ps(coloured | kAlphaLanes, _mm512_set1_ps(1.0f), k);
    const __m512 scaled =
        WholeOpacity ? _mm512_fmadd_ps(o, _mm512_set1_ps(255.0f), _mm512_set1_ps(0.5f))
                     : _mm512_add_ps(_mm512_mul_ps(o, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f));
    return _mm512_maskz_cvttps_epi32(kAllLanes, scaled);
}

// Sixteen pixels of half floats as twoPixelsOverClear lays them, four in each
// of `halves`: their 64 bytes. Packing saturates each 128-bit lane on its own,
// leaving pixel 4g + j of vector g in lane j: one permutation puts them in order.
// Only the first `groups` fours are worked out, the bytes of the others left
// as zeros: the end of a short row needs one or two.
template <bool WholeOpacity>
__attribute__((target("avx512f,avx512bw,avx512vl,fma"), always_inline)) inline __m512i sixteenPixelsOverClear(
    const __m256i (&halves)[4], __m512 weight, int groups = 4) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = _mm512_packus_epi32(fourPixelsOverClearAsInts<WholeOpacity>(halves[0], weight),
                                            groups > 1 ? fourPixelsOverClearAsInts<WholeOpacity>(halves[1], weight)
                                                       : zero);
    const __m512i high =
        groups > 2 ? _mm512_packus_epi32(fourPixelsOverClearAsInts<WholeOpacity>(halves[2], weight),
                                         groups > 3 ? fourPixelsOverClearAsInts<WholeOpacity>(halves[3], weight)
                                                    : zero)
                   : zero;
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_maskz_permutexvar_epi32(__mmask16(kAllLanes), order, _mm512_packus_epi16(low, high));
}

// mergeHalvesOverClear sixteen pixels a step, over `rows` rows of `count`
// pixels (rows `topStride` and `outStride` bytes apart): the same bytes. The
// last pixels of a row not a multiple of sixteen are read and written under
// masks, the lanes past them read as zeros and dropped. The rows are one call,
// the masks made once: a small dab's rows are a step or two each. The stroke's
// next row is fetched while one is merged: its rows lie a tile's width apart,
// beyond the processor's own prefetching, and those laid by the pool's helpers
// come from their caches.
template <bool WholeOpacity>
__attribute__((target("avx512f,avx512bw,avx512vl,fma"))) void mergeHalvesOverClearBySixteens(
    float opacity, const uint8_t* top, std::ptrdiff_t topStride, uint8_t* out, std::ptrdiff_t outStride, int count,
    int rows) {
    const __m512 weight = _mm512_set1_ps(opacity);
    const int whole = count / 16 * 16, rest = count - whole;
    // Four halves a pixel in, four bytes a pixel out.
    __mmask16 halvesMasks[4];
    for (int g = 0; g < 4; ++g) halvesMasks[g] = __mmask16((1u << (std::clamp(rest - 4 * g, 0, 4) * 4)) - 1u);
    const __mmask64 bytesMask = __mmask64((uint64_t(1) << (rest * 4)) - 1u);
    // The fours of pixels the last pixels of a row fall in.
    const int restGroups = (rest + 3) / 4;
    for (int row = 0; row < rows; ++row, top += topStride, out += outStride) {
        if (row + 1 < rows)
            for (std::ptrdiff_t at = 0; at < std::ptrdiff_t(count) * 8; at += 64)
                __builtin_prefetch(top + topStride + at, 0, 3);
        for (int i = 0; i < whole; i += 16) {
            const uint8_t* from = top + std::ptrdiff_t(i) * 8;
            const __m256i halves[4] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 96))};
            _mm512_storeu_si512(out + std::ptrdiff_t(i) * 4, sixteenPixelsOverClear<WholeOpacity>(halves, weight));
        }
        if (rest == 0) continue;
        __m256i halves[4];
        for (int g = 0; g < 4; ++g)
            halves[g] = _mm256_maskz_loadu_epi16(halvesMasks[g], top + std::ptrdiff_t(whole + 4 * g) * 8);
        _mm512_mask_storeu_epi8(out + std::ptrdiff_t(whole) * 4, bytesMask,
                                sixteenPixelsOverClear<WholeOpacity>(halves, weight, restGroups));
    }
}

// Four pixels of the Normal merge without dither of half floats over bytes,
// from their sixteen bytes and sixteen half floats: the bottom, the top, the
// coverage k = alpha × opacity and the alpha a merged, each in every lane of
// its pixel, widened as KivDabPixels loads them and worked out as
// mergeNormalQuads does.
struct HalvesOverBytesQuad {
    __m512 b, t, k, a;
};

__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline HalvesOverBytesQuad halvesOverBytesQuad(
    __m128i bytes, __m256i halves, __m512 opacity, bool lockAlpha) {
    HalvesOverBytesQuad quad;
    quad.b = _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes)),
                           _mm512_set1_ps(1.0f / 255.0f));
    quad.t = _mm512_maskz_cvtph_ps(0xFFFF, halves);
    quad.k = _mm512_mul_ps(_mm512_maskz_permute_ps(0xFFFF, quad.t, 0xFF), opacity);
    const __m512 b3 = _mm512_maskz_permute_ps(0xFFFF, quad.b, 0xFF);
    quad.a = lockAlpha ? b3 : _mm512_add_ps(b3, _mm512_mul_ps(_mm512_sub_ps(_mm512_set1_ps(1.0f), b3), quad.k));
    return quad;
}

// The quad's four pixels merged with the colour's weight f (k / a, or k with
// alpha locked), rounded as KivDabPixels stores them (clamped to 0…1 with a
// NaN as 0, times 255, plus a half, truncated): their sixteen bytes.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m128i mergedHalvesOverBytes(
    const HalvesOverBytesQuad& quad, __m512 f) {
    const __m512 mixed = _mm512_add_ps(quad.b, _mm512_mul_ps(_mm512_sub_ps(quad.t, quad.b), f));
    const __m512 merged = _mm512_mask_blend_ps(0x8888, mixed, quad.a);
    // The maximum answers its second operand, zero, for a NaN; the minimum
    // answers its first where it is below 1, as std::min(1, v) does.
    const __m512 o =
        _mm512_maskz_min_ps(0xFFFF, _mm512_maskz_max_ps(0xFFFF, merged, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
    const __m512 scaled = _mm512_add_ps(_mm512_mul_ps(o, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f));
    const __m512i ints = _mm512_maskz_cvttps_epi32(0xFFFF, scaled);
    return _mm512_maskz_cvtepi32_epi8(0xFFFF, ints);
}

// The colour's weight f = k / a where a is positive, else 0, as mergeNormalQuads works it out.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m512 colourWeight(__m512 k, __m512 a) {
    const __m512 zero = _mm512_setzero_ps();
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(a, zero, _CMP_GT_OQ), zero, _mm512_div_ps(k, a));
}

// Sixteen pixels of the Normal merge without dither of half floats over bytes,
// four in each of `bytes` and `halves`: their 64 bytes, four in each of
// `merged`. Unless alpha is locked the sixteen share one division: each
// pixel's k / a is the same in its four lanes, so the sixteen quotients are
// worked out in one vector and spread back.
template <bool LockAlpha>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void sixteenHalvesOverBytes(
    const __m128i (&bytes)[4], const __m256i (&halves)[4], __m512 opacity, __m128i (&merged)[4]) {
    HalvesOverBytesQuad quads[4];
    for (int q = 0; q < 4; ++q) quads[q] = halvesOverBytesQuad(bytes[q], halves[q], opacity, LockAlpha);
    if constexpr (LockAlpha) {
        for (int q = 0; q < 4; ++q) merged[q] = mergedHalvesOverBytes(quads[q], quads[q].k);
        return;
    }
    // The alpha lanes of two quads side by side, and each pixel's quotient spread over its lanes.
    const __m512i alphas = _mm512_setr_epi32(3, 7, 11, 15, 19, 23, 27, 31, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i pixelOfLane = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    // The sixteen pixels' k and a, pixel p in lane p.
    const __m512 k = _mm512_maskz_shuffle_f32x4(0xFFFF, _mm512_permutex2var_ps(quads[0].k, alphas, quads[1].k),
                                                _mm512_permutex2var_ps(quads[2].k, alphas, quads[3].k), 0x44);
    const __m512 a = _mm512_maskz_shuffle_f32x4(0xFFFF, _mm512_permutex2var_ps(quads[0].a, alphas, quads[1].a),
                                                _mm512_permutex2var_ps(quads[2].a, alphas, quads[3].a), 0x44);
    const __m512 f = colourWeight(k, a);
    for (int q = 0; q < 4; ++q) {
        const __m512i spread = _mm512_add_epi32(_mm512_set1_epi32(4 * q), pixelOfLane);
        merged[q] = mergedHalvesOverBytes(quads[q], _mm512_maskz_permutexvar_ps(0xFFFF, spread, f));
    }
}

// The Normal merge without dither of half floats over bytes into bytes,
// straight from the rows into the output's: mergeNormalQuads' operations in the
// same order (no fused multiply-add) between KivDabPixels' loads and stores,
// without the runs of floats in between. The same bytes. Sixteen pixels a
// step over `rows` rows of `count` pixels (rows `underStride`, `overStride`
// and `outStride` bytes apart); the last pixels of a row not a multiple of
// sixteen are read and written under masks, the lanes past them read as zeros
// (whose quotient is dropped as any of a pixel without alpha is) and not
// written. The rows are one call, the masks made once: a small dab's rows
// are a step or three each, and none goes through the runs of floats.
template <bool LockAlpha>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void mergeHalvesOverBytesBySixteens(
    float opacity, const uint8_t* under, std::ptrdiff_t underStride, const uint8_t* over, std::ptrdiff_t overStride,
    uint8_t* out, std::ptrdiff_t outStride, int count, int rows) {
    const __m512 weight = _mm512_set1_ps(opacity);
    const int whole = count / 16 * 16, rest = count - whole;
    // Four bytes or four half floats a pixel: one mask bit a value either way.
    __mmask16 masks[4];
    for (int q = 0; q < 4; ++q) masks[q] = __mmask16((1u << (std::clamp(rest - 4 * q, 0, 4) * 4)) - 1u);
    for (int row = 0; row < rows; ++row, under += underStride, over += overStride, out += outStride) {
        __m128i bytes[4], merged[4];
        __m256i halves[4];
        for (int i = 0; i < whole; i += 16) {
            for (int q = 0; q < 4; ++q) {
                bytes[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + std::ptrdiff_t(i + 4 * q) * 4));
                halves[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over + std::ptrdiff_t(i + 4 * q) * 8));
            }
            sixteenHalvesOverBytes<LockAlpha>(bytes, halves, weight, merged);
            for (int q = 0; q < 4; ++q)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::ptrdiff_t(i + 4 * q) * 4), merged[q]);
        }
        if (rest == 0) continue;
        for (int q = 0; q < 4; ++q) {
            bytes[q] = _mm_maskz_loadu_epi8(masks[q], under + std::ptrdiff_t(whole + 4 * q) * 4);
            halves[q] = _mm256_maskz_loadu_epi16(masks[q], over + std::ptrdiff_t(whole + 4 * q) * 8);
        }
        sixteenHalvesOverBytes<LockAlpha>(bytes, halves, weight, merged);
        for (int q = 0; q < 4; ++q) _mm_mask_storeu_epi8(out + std::ptrdiff_t(whole + 4 * q) * 4, masks[q], merged[q]);
    }
}

// The templates below are inlined into each build of mergeAll, so that the
// pixel arithmetic uses the vectors of that build; half floats convert a run of
// pixels at a time.
template <int64_t Bottom, int64_t Top, int64_t Out>
[[gnu::always_inline]] inline void mergeRows(const KivDabRasterizer::Merge& pass,
                                             const KivDabRasterizer::Target& bottom,
                                             const KivDabRasterizer::Target& top,
                                             const KivDabRasterizer::Target& output, int left, int right, int first,
                                             int end) {
    const bool copiesSingle = pass.kind == KivDabRasterizer::MergeKind::Single && pass.opacity == 1.0f &&
                              !pass.forceOpaqueTop && !pass.opaqueResult;
    // The Normal merge without dither takes two pixels a vector step where the processor can.
    const bool normalRuns =
        processorHasAVX2 && pass.kind == KivDabRasterizer::MergeKind::Normal && !(pass.ditherStrength > 0.1f);
    // A plain bottom of zeros (one row read by every row): the Normal merge into bytes has a shorter form.
    bool overClear = false;
    if constexpr (Out == KivPixelFormat::RGBA8) {
        const uint8_t* const row = bottom.pixels + std::ptrdiff_t(left) * Pixels<Bottom>::kBytes;
        const std::size_t bytes = std::size_t(right - left) * Pixels<Bottom>::kBytes;
        overClear = pass.kind == KivDabRasterizer::MergeKind::Normal && !pass.lockAlpha &&
                    !(pass.ditherStrength > 0.1f) && bottom.bytesPerRow == 0 &&
                    (bottom.pixels == zeroRow() ||
                     std::all_of(row, row + bytes, [](uint8_t byte) { return byte == 0; }));
    }
    // The hash of every column's coordinate, shared by the rows, and the noise of the row being merged.
    std::vector<float> columnHashes, rowNoise;
    // Where the rows' noise is no quicker worked out whole, only the pixels dithered ask for theirs.
    const bool noiseByRows = KivDitherNoise::rowsAtOnce();
    const bool ditheredRuns = noiseByRows && hasAVX512 && pass.kind == KivDabRasterizer::MergeKind::Normal &&
                              pass.ditherStrength > 0.1f;
    if (pass.ditherStrength > 0.1f) {
        columnHashes.resize(std::size_t(right - left));
        if (noiseByRows) rowNoise.resize(columnHashes.size());
        for (int x = left; x < right; ++x)
            columnHashes[std::size_t(x - left)] = noiseHash(pass.u0 + float(x) * pass.du, pass.ditherSeed);
    }
    // Half floats over a clear bottom into bytes, where the processor has
    // AVX-512: every row in one call.
    if constexpr (Top == KivPixelFormat::RGBAHalf && Out == KivPixelFormat::RGBA8) {
        if (overClear && hasAVX512 && hasFMA) {
            const uint8_t* const over =
                top.pixels + std::ptrdiff_t(first - top.firstRow) * top.bytesPerRow + std::ptrdiff_t(left) * 8;
            uint8_t* const to =
                output.pixels + std::ptrdiff_t(first - output.firstRow) * output.bytesPerRow + std::ptrdiff_t(left) * 4;
            (pass.opacity == 1.0f ? mergeHalvesOverClearBySixteens<true> : mergeHalvesOverClearBySixteens<false>)(
                pass.opacity, over, top.bytesPerRow, to, output.bytesPerRow, right - left, end - first);
            return;
        }
    }
    // The Normal merge of half floats over bytes into bytes, where the
    // processor has AVX-512: every row in one call too.
    if constexpr (Bottom == KivPixelFormat::RGBA8 && Top == KivPixelFormat::RGBAHalf && Out == KivPixelFormat::RGBA8) {
        if (normalRuns && hasAVX512 && !overClear) {
            const uint8_t* const under =
                bottom.pixels + std::ptrdiff_t(first - bottom.firstRow) * bottom.bytesPerRow + std::ptrdiff_t(left) * 4;
            const uint8_t* const over =
                top.pixels + std::ptrdiff_t(first - top.firstRow) * top.bytesPerRow + std::ptrdiff_t(left) * 8;
            uint8_t* const to =
                output.pixels + std::ptrdiff_t(first - output.firstRow) * output.bytesPerRow + std::ptrdiff_t(left) * 4;
            (pass.lockAlpha ? mergeHalvesOverBytesBySixteens<true> : mergeHalvesOverBytesBySixteens<false>)(
                pass.opacity, under, bottom.bytesPerRow, over, top.bytesPerRow, to, output.bytesPerRow, right - left,
                end - first);
            return;
        }
    }
    for (int y = first; y < end; ++y) {
        const uint8_t* under = bottom.pixels + std::ptrdiff_t(y - bottom.firstRow) * bottom.bytesPerRow;
        const uint8_t* over = top.pixels + std::ptrdiff_t(y - top.firstRow) * top.bytesPerRow;
        uint8_t* to = output.pixels + std::ptrdiff_t(y - output.firstRow) * output.bytesPerRow;
        // Over a clear layer the stroke's next row is fetched while this one is
        // merged: its rows lie a tile's width apart, beyond the processor's own
        // prefetching, and those laid by the pool's helpers come from their caches.
        if (overClear && y + 1 < end) {
            const uint8_t* const next = over + top.bytesPerRow;
            for (std::ptrdiff_t at = std::ptrdiff_t(left) * Pixels<Top>::kBytes;
                 at < std::ptrdiff_t(right) * Pixels<Top>::kBytes; at += 64)
                __builtin_prefetch(next + at, 0, 3);
        }
        if constexpr (Top == KivPixelFormat::RGBA8 && Out == KivPixelFormat::RGBA8) {
            // A single pass at full opacity gives every channel back as it
            // was, and a byte comes back from its float as the same byte.
            if (copiesSingle) {
                std::memmove(to + std::ptrdiff_t(left) * 4, over + std::ptrdiff_t(left) * 4,
                             std::size_t(right - left) * 4);
                continue;
            }
        }
        const float rowHash = columnHashes.empty() ? 0.0f : noiseHash(pass.v0 + float(y) * pass.dv, pass.ditherSeed);
        if (!rowNoise.empty()) KivDitherNoise::row(columnHashes.data(), rowHash, rowNoise.data(), right - left);
        alignas(64) float b[kChunk * 4], t[kChunk * 4], o[kChunk * 4];
        // The pixels [x0, x0 + count), count at most kChunk.
        // Inlined, so that it is built for each processor mergeAll is.
        const auto blend = [&](int x0, int count) __attribute__((always_inline)) {
            if (overClear) {
                if constexpr (Top == KivPixelFormat::RGBAHalf) {
                    // (With AVX-512 and FMA the rows went by sixteens above.)
                    if (hasAVX512 || processorHasF16C) {
                        mergeHalvesOverClear(pass.opacity, over + std::ptrdiff_t(x0) * 8, to + std::ptrdiff_t(x0) * 4,
                                             count);
                        return;
                    }
                }
                Pixels<Top>::loadRun(over + std::ptrdiff_t(x0) * Pixels<Top>::kBytes, t, count);
                mergeNormalOverClear(pass.opacity, t, o, count);
                Pixels<Out>::storeRun(to + std::ptrdiff_t(x0) * Pixels<Out>::kBytes, o, count);
                return;
            }
            Pixels<Bottom>::loadRun(under + std::ptrdiff_t(x0) * Pixels<Bottom>::kBytes, b, count);
            Pixels<Top>::loadRun(over + std::ptrdiff_t(x0) * Pixels<Top>::kBytes, t, count);
            if (normalRuns) {
                mergeNormalRun(pass, b, t, o, count);
                Pixels<Out>::storeRun(to + std::ptrdiff_t(x0) * Pixels<Out>::kBytes, o, count);
                return;
            }
            // With the row's noise at hand, the dithered Normal merge goes by vectors.
            const int merged =
                ditheredRuns ? mergeNormalQuads<true>(pass, b, t, rowNoise.data() + (x0 - left), o, count) : 0;
            for (int i = merged; i < count; ++i) {
                const std::ptrdiff_t at = std::ptrdiff_t(i) * 4;
                const std::size_t column = std::size_t(x0 + i - left);
                mergePixel(
                    pass, b + at, t + at,
                    [&] {
                        return noiseByRows ? rowNoise[column] : KivDitherNoise::noise(columnHashes[column], rowHash);
                    },
                    o + at);
            }
            Pixels<Out>::storeRun(to + std::ptrdiff_t(x0) * Pixels<Out>::kBytes, o, count);
        };
        if constexpr (Bottom == KivPixelFormat::RGBA8 && Top == KivPixelFormat::RGBA8 &&
                      Out == KivPixelFormat::RGBA8) {
            // Runs the arithmetic would give back unchanged are copied: under a
            // clear stroke pixel the layer's pixel, and where an opaque pixel
            // is laid over at full opacity without dither, the stroke's.
            const bool copiesClear = pass.kind == KivDabRasterizer::MergeKind::Normal ||
                                     pass.kind == KivDabRasterizer::MergeKind::Eraser;
            const bool copiesOpaque = pass.kind == KivDabRasterizer::MergeKind::Normal && !pass.lockAlpha &&
                                      pass.opacity == 1.0f && pass.ditherStrength <= 0.1f;
            const auto alphaAt = [&](int x) { return over[std::ptrdiff_t(x) * 4 + 3]; };
            const auto copied = [&](int x) {
                return (alphaAt(x) == 0 && copiesClear) || (alphaAt(x) == 255 && copiesOpaque);
            };
            for (int x = left; x < right;) {
                const bool copy = copied(x);
                int runEnd = x + 1;
                while (runEnd < right && runEnd - x < kChunk && copied(runEnd) == copy &&
                       (!copy || alphaAt(runEnd) == alphaAt(x)))
                    ++runEnd;
                if (!copy)
                    blend(x, runEnd - x);
                else
                    std::memmove(to + std::ptrdiff_t(x) * 4, (alphaAt(x) == 0 ? under : over) + std::ptrdiff_t(x) * 4,
                                 std::size_t(runEnd - x) * 4);
                x = runEnd;
            }
            continue;
        }
        for (int x0 = left; x0 < right; x0 += kChunk) blend(x0, std::min(kChunk, right - x0));
    }
}

template <int64_t Bottom, int64_t Top>
[[gnu::always_inline]] inline void mergeInto(const KivDabRasterizer::Merge& pass,
                                             const KivDabRasterizer::Target& bottom,
                                             const KivDabRasterizer::Target& top,
                                             const KivDabRasterizer::Target& output, int left, int right, int first,
                                             int end) {
    if (output.format == KivPixelFormat::RGBAHalf)
        mergeRows<Bottom, Top, KivPixelFormat::RGBAHalf>(pass, bottom, top, output, left, right, first, end);
    else
        mergeRows<Bottom, Top, KivPixelFormat::RGBA8>(pass, bottom, top, output, left, right, first, end);
}

template <int64_t Bottom>
[[gnu::always_inline]] inline void mergeOver(const KivDabRasterizer::Merge& pass,
                                             const KivDabRasterizer::Target& bottom,
                                             const KivDabRasterizer::Target& top,
                                             const KivDabRasterizer::Target& output, int left, int right, int first,
                                             int end) {
    if (top.format == KivPixelFormat::RGBAHalf)
        mergeInto<Bottom, KivPixelFormat::RGBAHalf>(pass, bottom, top, output, left, right, first, end);
    else
        mergeInto<Bottom, KivPixelFormat::RGBA8>(pass, bottom, top, output, left, right, first, end);
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void mergeAll(
    const KivDabRasterizer::Merge& pass, const KivDabRasterizer::Target& bottom, const KivDabRasterizer::Target& top,
    const KivDabRasterizer::Target& output, int left, int right, int first, int end) {
    if (bottom.format == KivPixelFormat::RGBAHalf)
        mergeOver<KivPixelFormat::RGBAHalf>(pass, bottom, top, output, left, right, first, end);
    else
        mergeOver<KivPixelFormat::RGBA8>(pass, bottom, top, output, left, right, first, end);
}

}  // namespace

void KivDabRasterizer::finalize(const Finalize& pass, const Target& input, const Target& output, int first, int end) {
    if (!input.pixels || !output.pixels) return;
    const int width = std::min(input.width, output.width);
    first = std::max(first, 0);
    end = std::min({end, input.height, output.height});
    if (width <= 0 || first >= end) return;
    finalizeAll(pass, input, output, width, first, end);
}

void KivDabRasterizer::merge(const Merge& pass, const Target& bottom, const Target& top, const Target& output,
                             int left, int right, int first, int end) {
    if (!bottom.pixels || !top.pixels || !output.pixels) return;
    for (const Target* each : {&bottom, &top, &output})
        if (each->format != KivPixelFormat::RGBAHalf && each->format != KivPixelFormat::RGBA8) return;
    left = std::max(left, 0);
    right = std::min({right, bottom.width, top.width, output.width});
    first = std::max(first, 0);
    end = std::min({end, bottom.height, top.height, output.height});
    if (left >= right || first >= end) return;
    mergeAll(pass, bottom, top, output, left, right, first, end);
}

namespace {

// Rows of a storage for the merge: its RAM pixels where it has them (an input's
// also where they are kept besides it, `kept`), or the rows [first, end) in a
// band of their own, read back from its texture or filled with its plain
// colour. An input's plain colour is one row that every row reads.
struct MergeRows {
    KivDabRasterizer::Target target;
    std::unique_ptr<uint8_t[]> band;
    // The rows are the band's or the row of zeros below, not the storage's.
    [[nodiscard]] bool heldApart() const { return band || target.pixels == zeroRow(); }
};

enum class MergeRowsUse { Read, Write, Overwrite };

// An input read (`columns` its clip's [left, right)) from a texture reads back
// only those columns where it can, the rest of its band unwritten.
std::optional<MergeRows> mergeRowsOf(KivStorage2& storage, int first, int end, MergeRowsUse use,
                                     const KivOperation2::RAMPixelsLookup& kept = {},
                                     std::optional<std::pair<int, int>> columns = std::nullopt) {
    MergeRows rows;
    rows.target = {storage.data8(), storage.width(), storage.height(), storage.bytesPerRow(), storage.format()};
    if (storage.data8()) return rows;
    if (use == MergeRowsUse::Read && kept) {
        // Only read through the target, as every input is.
        if (const uint8_t* pixels = kept(storage)) {
            rows.target.pixels = const_cast<uint8_t*>(pixels);
            rows.target.bytesPerRow = KivStorage2::fixBytesPerRow(int64_t(storage.width()) * storage.bytesPerPixel());
            return rows;
        }
    }
    const auto colour = storage.plainColor();
    const int count = colour && use == MergeRowsUse::Read ? 1 : end - first;
    const std::size_t rowBytes = std::size_t(storage.bytesPerRow());
    const float value[4] = {colour ? float(colour->red()) : 0.0f, colour ? float(colour->green()) : 0.0f,
                            colour ? float(colour->blue()) : 0.0f, colour ? float(colour->alpha()) : 0.0f};
    const bool half = storage.format() == KivPixelFormat::RGBAHalf;
    // A clear input (every pixel's bytes zero) is read from the shared row of
    // zeros where it fits, with nothing to allocate or fill each merge.
    if (colour && count == 1 && rowBytes <= kZeroRowBytes) {
        alignas(8) uint8_t pixel[8] = {};
        half ? Pixels<KivPixelFormat::RGBAHalf>::store(pixel, value)
             : Pixels<KivPixelFormat::RGBA8>::store(pixel, value);
        if (std::all_of(pixel, pixel + 8, [](uint8_t byte) { return byte == 0; })) {
            rows.target.pixels = const_cast<uint8_t*>(zeroRow());
            rows.target.firstRow = first;
            rows.target.bytesPerRow = 0;
            return rows;
        }
    }
    rows.band = std::make_unique_for_overwrite<uint8_t[]>(std::size_t(count) * rowBytes);
    rows.target.pixels = rows.band.get();
    rows.target.firstRow = first;
    if (count == 1) rows.target.bytesPerRow = 0;
    if (use == MergeRowsUse::Overwrite) return rows;
    if (!colour) {
        if (use == MergeRowsUse::Read && columns &&
            KivInputRows::readColumnsBack(storage, first, end, columns->first, columns->second, rows.band.get()))
            return rows;
        if (!storage.copyRowsTo(first, count, rows.band.get())) return std::nullopt;
        return rows;
    }
    const int bytes = half ? Pixels<KivPixelFormat::RGBAHalf>::kBytes : Pixels<KivPixelFormat::RGBA8>::kBytes;
    // The colour converted once, then copied along the row in doubling runs.
    if (storage.width() > 0) {
        uint8_t* const row = rows.band.get();
        half ? Pixels<KivPixelFormat::RGBAHalf>::store(row, value) : Pixels<KivPixelFormat::RGBA8>::store(row, value);
        const std::size_t used = std::size_t(storage.width()) * std::size_t(bytes);
        for (std::size_t filled = std::size_t(bytes); filled < used;) {
            const std::size_t run = std::min(filled, used - filled);
            std::memcpy(row + filled, row, run);
            filled += run;
        }
    }
    for (int y = 1; y < count; ++y) std::memcpy(rows.band.get() + std::size_t(y) * rowBytes, rows.band.get(), rowBytes);
    return rows;
}

}  // namespace

bool KivDabRasterizer::readsBackFromTexture(const KivStorage2& storage,
                                            const std::function<const uint8_t*(const KivStorage2&)>& kept) {
    return !storage.data8() && !storage.plainColor() && !(kept && kept(storage));
}

bool KivDabRasterizer::mergeOfOperation(KivOperation2& operation, Merge pass) {
    return mergeOfOperation(operation, pass, {}, {});
}

bool KivDabRasterizer::mergeOfOperation(KivOperation2& operation, Merge pass, const Target& into,
                                        const TopOfRows& topOf) {
    const bool single = pass.kind == MergeKind::Single;
    const auto& bottom = operation.inputStorage1();
    const auto& top = single ? operation.inputStorage1() : operation.inputStorage2();
    const auto& output = operation.outputStorage();
    if (!bottom || !top || !output || operation.glBlending()) return false;
    // The loops map pixel to pixel: the draw must cover whole storages alike,
    // their content in the same part of each (their texture coordinates).
    const CGRect whole = CGRectMake(0, 0, output->width(), output->height());
    if (!CGRectEqualToRect(operation.inputRect(), whole) || !CGRectEqualToRect(operation.outputRect(), whole))
        return false;
    const CGRect coords = output->textureCoords();
    for (KivStorage2* each : {bottom.get(), top.get(), output.get()}) {
        if (each->isCleanedUp() || each->halfPacked() || each->width() != output->width() ||
            each->height() != output->height() || !CGRectEqualToRect(each->textureCoords(), coords))
            return false;
        if (each->format() != KivPixelFormat::RGBAHalf && each->format() != KivPixelFormat::RGBA8) return false;
    }
    // The program trims its quad to the content of a document tile: what it
    // draws is all that is merged.
    const CGRect covered = output->drawnPixels();
    const bool part = !CGRectEqualToRect(covered, whole);
    // A plain output in RAM that keeps pixels (a scratch that is its own bottom,
    // or the part outside the content) has its colour laid there first.
    if (((output->isAux() && output == bottom) || part) && output->plainColor() && output->data8())
        (void)output->layPlainColorInRAM();
    // A plain input is read as its colour, with no texture made for it.
    for (KivStorage2* each : {bottom.get(), top.get(), output.get()}) {
        if (each != output.get() && each->plainColor()) continue;
        if (!each->unswapIfNecessary()) return false;
    }
    // A clip (the changed part of a tile) is all that is merged, as the scissor
    // of the draw keeps the rest; a plain output of the document's own is merged
    // over all its content, and its rows are all held (`held`, the rows the
    // output's band holds), since rows replaced in it leave the others undefined.
    const bool plainTile = !output->isAux() && output->plainColor();
    CGRect drawn = covered;
    if (const auto& clip = operation.drawClip(); clip && !plainTile)
        drawn = CGRectIntersection(CGRectIntegral(*clip), covered);
    if (CGRectIsEmpty(drawn)) return false;
    const int left = int(drawn.origin.x), right = int(CGRectGetMaxX(drawn));
    const int first = int(drawn.origin.y), end = int(CGRectGetMaxY(drawn));
    const int heldFirst = plainTile ? 0 : first, heldEnd = plainTile ? output->height() : end;
    const bool keeps =
        output == bottom || left > 0 || right < output->width() || first > heldFirst || end < heldEnd;
    const KivOperation2::RAMPixelsLookup& kept = operation.ramPixelsOfInputs();
    // Rows read back from a texture cost more than the program's draw over a
    // large clip into a texture (the renderer finishes its queued work and
    // converts the rows): the program draws that. An output holding its pixels
    // in RAM is merged here whatever the clip: the program would first have to
    // give it a texture and send its pixels up, and the output's reader to read
    // them back.
    const auto readBack = [&kept](KivStorage2& storage) { return readsBackFromTexture(storage, kept); };
    if (!output->data8() &&
        (readBack(*top) || (output != bottom && readBack(*bottom)) || (keeps && readBack(*output))) &&
        double(right - left) * double(end - first) > kPixelsReadBackAtMost)
        return false;
    pass.opacity = operation.effectiveInputAlpha();
    pass.lockAlpha = operation.parameter(KivParameterKey::lockAlpha).intValue() == 1;
    const auto strength =
        pass.kind == MergeKind::Eraser || single ? std::nullopt : operation.effectiveDitherStrength();
    pass.ditherStrength = strength.value_or(0.0f);
    pass.du = 1.0f / float(bottom->width());
    pass.dv = 1.0f / float(bottom->height());
    pass.u0 = 0.5f * pass.du;
    pass.v0 = 0.5f * pass.dv;

    // The output's rows: merged where they are when it holds its pixels in RAM
    // (its lock nested in any already held, so that they go back into its
    // texture however it was locked); otherwise merged in a band of the rows,
    // read first where the merge keeps some of them (columns outside the clip,
    // or the bottom itself), and sent up as one upload.
    std::optional<KivStorage2Lock> outputLock;
    if (output->data8()) {
        outputLock.emplace(*output, KivStorage2Lock::Access::ReadAndWrite);
        outputLock->setWritten(drawn);
    }
    std::optional<MergeRows> to =
        mergeRowsOf(*output, heldFirst, heldEnd, keeps ? MergeRowsUse::Write : MergeRowsUse::Overwrite);
    std::optional<MergeRows> over = mergeRowsOf(*top, first, end, MergeRowsUse::Read, kept, std::pair(left, right));
    // The only input of a single pass is read once, as its top.
    std::optional<MergeRows> under =
        output == bottom ? std::optional<MergeRows>(MergeRows{to ? to->target : Target{}, nullptr})
        : single         ? std::optional<MergeRows>(MergeRows{over ? over->target : Target{}, nullptr})
                         : mergeRowsOf(*bottom, first, end, MergeRowsUse::Read, kept, std::pair(left, right));
    if (!to || !under || !over) return false;
    // The stroke program draws a seed whenever a strength is given, dithering or
    // not: so do the loops, once they are sure to draw, and a replay draws the
    // same seeds either way.
    pass.ditherSeed = strength ? randomUnitFraction() : 0.0f;

    // Bands of rows; a small rectangle is merged on the calling thread.
    constexpr int kRows = 32;
    const int bands = (end - first + kRows - 1) / kRows;
    // A single pass at full opacity from bytes into bytes copies the rows
    // (mergeRows), several times faster than the arithmetic: a tile's copy is
    // done before a helper would have woken.
    const bool copies = single && pass.opacity == 1.0f && !pass.forceOpaqueTop && !pass.opaqueResult &&
                        top->format() == KivPixelFormat::RGBA8 && output->format() == KivPixelFormat::RGBA8;
    constexpr double kCopiedPixelsPerMerged = 8;
    const double pixels = double(right - left) * double(end - first);
    const double work = copies ? pixels / kCopiedPixelsPerMerged : pixels;
    if (KivMergeBatch* const batch = KivMergeBatch::openOnThisThread()) {
        std::vector<const KivStorage2*> inputs{bottom.get(), top.get()};
        // Rows read where an input holds them in RAM (locked there) stay there,
        // under one more lock, until the batch has run; a scratch input, which
        // the graph hands out again once this returns, and pixels kept
        // elsewhere are not waited on.
        const auto canWait = [&](const KivStorage2& input, const MergeRows& rows) {
            return &input == output.get() || rows.heldApart() ||
                   (rows.target.pixels == input.data8() && input.isLocked() && !input.isAux());
        };
        if (!topOf && batch->letsWait(operation, *output) && !to->band && canWait(*top, *over) &&
            (output == bottom || single || canWait(*bottom, *under))) {
            struct Waiting {
                Merge pass;
                MergeRows under, over, to;
                std::optional<KivStorage2Lock> outputLock;
                std::vector<KivStorage2Lock> inputLocks;
            };
            auto waiting = std::make_shared<Waiting>(
                Waiting{pass, std::move(*under), std::move(*over), std::move(*to), std::move(outputLock), {}});
            for (KivStorage2* input : {bottom.get(), top.get()})
                if (input != output.get() && input->data8() && (input == bottom.get() || top != bottom))
                    waiting->inputLocks.emplace_back(*input, KivStorage2Lock::Access::Read);
            const Waiting& merged = *waiting;
            batch->queue(
                output.get(), std::move(inputs), std::size_t(bands), work,
                [&merged, left, right, first, end](std::size_t band) {
                    const int from = first + int(band) * kRows;
                    merge(merged.pass, merged.under.target, merged.over.target, merged.to.target, left, right, from,
                          std::min(end, from + kRows));
                },
                std::move(waiting));
            output->setPlainColor(std::nullopt);
            return true;
        }
        batch->runBefore(output.get(), inputs);
    }
    // The rows [from, until), their top worked out first where topOf gives it.
    const auto mergeRows = [&](int from, int until) {
        if (!topOf) {
            merge(pass, under->target, over->target, to->target, left, right, from, until);
            return;
        }
        topOf(under->target, over->target, into, left, right, from, until);
        merge(pass, under->target, into, to->target, left, right, from, until);
    };
    const auto mergeBand = [&](std::size_t band) {
        const int from = first + int(band) * kRows;
        mergeRows(from, std::min(end, from + kRows));
    };
    const std::size_t helpers = KivBandRunner::helpersFor(work, std::size_t(bands));
    if (helpers == 0) {
        mergeRows(first, end);
    } else {
        KivBandRunner::run(std::size_t(bands), helpers, mergeBand);
    }
    if (to->band) {
        if (!output->replaceRowsWith(heldFirst, heldEnd - heldFirst, to->band.get())) return false;
    } else {
        output->setPlainColor(std::nullopt);
    }
    return true;
}

float KivDabRasterizer::sample(const Plane& plane, float u, float v) { return sampleOf(plane, u, v); }

float KivDabRasterizer::patternCoverage(const Pattern& pattern, float c, double x, double y) {
    if (pattern.width < 1) return c;
    float px = float(x), py = float(y);
    if (pattern.scale > 1.0f) {
        px += (pattern.scale - 1.0f) / 2.0f;
        py += (pattern.scale - 1.0f) / 2.0f;
    }
    const float qx = glslMod(px / pattern.scale, float(pattern.width - 2));
    const float qy = glslMod(py / pattern.scale, float(pattern.height - 2));
    float v = sample(pattern.plane, (qx + 1.0f) / float(pattern.width), (qy + 1.0f) / float(pattern.height));
    const float k = pattern.contrastSlant;
    if (k < 1.0f) {
        v = clamp01((v - 0.5f) * k + 0.5f);
        v = clamp01(v + pattern.brightness);
    } else {
        v = clamp01(v + pattern.brightness);
        v = clamp01((v - 0.5f) * k + 0.5f);
    }
    if (pattern.invert) v = 1.0f - v;
    const float o = pattern.opacity;
    const float darkened = 1.0f - (1.0f - v) * o;
    constexpr float margin = 6.0f / 255.0f;
    switch (pattern.blending) {
    case 22: return std::max(0.0f, c - v * o);
    case 3: return std::min(c, darkened);
    case 13: return std::floor(c + 0.5f) < 0.5f ? 2.0f * c * darkened : 1.0f - 2.0f * (1.0f - c) * (1.0f - darkened);
    case 5: return std::max(0.0f, 1.0f - (1.0f - c) / (margin + (1.0f - margin) * darkened));
    case 10: return std::min(1.0f, c / (1.0f - v * o * (1.0f - margin)));
    case 6: return std::max(0.0f, darkened + c - 1.0f);
    case 19: return clamp01((c + 0.7f * (v * o - 1.0f)) / (1.0f - 0.7f));
    case 29: return clamp01(std::max(c * 12.0f * o * (1.0f - v), c * 12.0f * o - v));
    case 30: return clamp01(c * 12.0f * o - v);
    default: return c * darkened;
    }
}
