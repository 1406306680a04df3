#pragma once

// Laying dabs with AVX-512: the mono build-up four pixels a vector step (and
// from the tip's rows straight into half floats), the tip's coverage, its
// taps and filtering across sixteen columns a step, and the wet paint and
// smudge sixteen pixels a step. Each gives the bits of the one-pixel formulas
// in KivDabLayPixel.h.
#include "engine/graph/KivDabLayPixel.h"

#include <cstddef>
#include <limits>
#include <utility>

namespace kivdab {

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
__attribute__((target("avx512f"))) inline int accumulateMonoQuads(const KivDabRasterizer::Dab& dab, const float* coverage,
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
__attribute__((target("avx512f"))) inline void tipCoverageWithAVX512(const float* above, const float* below, const int* first,
                                                            const int* second, const float* weight, int count,
                                                            float downWeight, float flow, float* coverage) {
    const __m512 down = _mm512_set1_ps(downWeight), byFlow = _mm512_set1_ps(flow);
    for (int i = 0; i < count; i += 16) {
        const __mmask16 lanes = count - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - i)) - 1u);
        _mm512_mask_storeu_ps(coverage + i, lanes,
                              tipCoverageOfSixteen(above, below, first, second, weight, i, lanes, down, byFlow));
    }
}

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
__attribute__((target("avx512f"))) inline void texelsOfHalvesWithAVX512(const uint16_t* halves, float* values, int count) {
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
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void smudgeRunFour(float* pixels, const float* wetRun,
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
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) inline void smudgeHalfRunFour(uint8_t* pixels, const uint8_t* wet,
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
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void paintRunFour(const KivDabRasterizer::Dab& dab,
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
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) inline void paintHalfRunSixteen(const KivDabRasterizer::Dab& dab,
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
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) inline void smudgeHalfRunSixteen(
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

__attribute__((target("avx512f,avx512vl,avx512dq"))) inline std::pair<int, int> wetColumnsWithAVX512(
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

// Sixteen texels `l` filtered towards `r` by the weights at `weight` (of
// `lanes`): filtered()'s step along a row.
__attribute__((target("avx512f"), always_inline)) inline __m512 filteredAcross(__m512 l, __m512 r, const float* weight,
                                                                                __mmask16 lanes) {
    return _mm512_add_ps(l, _mm512_mul_ps(_mm512_sub_ps(r, l), _mm512_maskz_loadu_ps(lanes, weight)));
}

// The texels at `first` filtered towards those at `second` by the weights,
// sixteen at a time: the operations of filtered() along a row.
__attribute__((target("avx512f"))) inline void acrossFromTexels(const float* texels, const int* first, const int* second,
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
__attribute__((target("avx512f"))) inline void acrossFromTexelsInStep(const float* left, const float* right,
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
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void scaledHalvesWithAVX512(const uint16_t* halves, float* into,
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
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void acrossFromHalvesInStep(const uint16_t* left,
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

__attribute__((target("avx512f"))) inline void AcrossTaps::setWithAVX512(const Tap* taps, int n) {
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

// Which of the sixteen coverages from i (of count) are above 0, a bit each.
__attribute__((target("avx512f"), always_inline)) inline unsigned coveredOfSixteen(const float* coverage, int i,
                                                                                   int count) {
    const __mmask16 lanes = lanesOfSixteen(count - i);
    return unsigned(
        _mm512_mask_cmp_ps_mask(lanes, _mm512_maskz_loadu_ps(lanes, coverage + i), _mm512_setzero_ps(), _CMP_GT_OQ));
}

// coveredRun sixteen coverages a vector step, from either end.
__attribute__((target("avx512f"))) inline std::pair<int, int> coveredRunWithAVX512(const float* coverage, int count) {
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

// wetChunkOf's wet columns read by the run [inside, past) where the processor
// has AVX-512, sixteen columns a vector step: the same values found.
__attribute__((target("avx512f"))) inline void wetSpanWithAVX512(WetChunk& chunk) {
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

}  // namespace kivdab
