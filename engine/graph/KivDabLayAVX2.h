#pragma once

// Laying dabs with AVX2: the mono build-up and the smudge two pixels a vector
// step, handing whole steps of four to the AVX-512 kernels where the processor
// has them.
#include "engine/graph/KivDabLayAVX512.h"

namespace kivdab {

// Two pixels of the mono build-up at a time, each in its own half of a vector:
// the operations of accumulateAs in the same order (no fused multiply-add), and
// the minimum and maximum picking what std::min and std::max pick, so the bits
// are its bits. An odd last pixel goes through accumulateAs.
template <Accumulation Kind, bool Colour, bool Capped>
__attribute__((target("avx2"))) inline void accumulateMonoRun(const KivDabRasterizer::Dab& dab, const float* coverage,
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
__attribute__((target("avx2"))) inline void smudgeRun(const KivDabRasterizer::Dab& dab, float* pixels, const float* wetRun,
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

}  // namespace kivdab
