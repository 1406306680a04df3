#pragma once

// The merge pass's kernels for processors with AVX2 (and F16C for half
// floats): the Normal merge two pixels a vector step, handing whole steps of
// four to the AVX-512 kernel where the processor has it.
#include "engine/graph/KivDabMergeAVX512.h"

namespace kivdab {

// Two pixels of the Normal merge without dither at a time, each in its own half
// of a vector: mergePixel's operations in the same order (no fused
// multiply-add), so the bits are its bits. An odd last pixel goes through mergePixel.
__attribute__((target("avx2"))) inline void mergeNormalRun(const KivDabRasterizer::Merge& pass, const float* b,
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
__attribute__((target("avx2,f16c"))) inline void mergeHalvesOverClear(float opacity, const uint8_t* top, uint8_t* out,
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

}  // namespace kivdab
