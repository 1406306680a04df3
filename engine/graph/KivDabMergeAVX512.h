#pragma once

// The merge pass's kernels for processors with AVX-512: the Normal merge four
// pixels a vector step, and half floats over clear or byte bottoms sixteen
// pixels a step. Each gives the bytes of the one-pixel formulas.
#include "engine/graph/KivDabMergePixel.h"

#include <cstring>
#include <limits>

namespace kivdab {

// mergeNormalRun four pixels a vector step, for as many whole steps as the run
// has; answers the pixels merged. Dithered, it is the Normal merge with dither
// (strength above 0.1, which the caller checks), each pixel's threshold taken
// from `noise` (one a pixel): mergePixel's operations in the same order, so the
// bits are its bits; the rest of the run goes through mergePixel.
template <bool Dithered>
__attribute__((target("avx512f"))) inline int mergeNormalQuads(const KivDabRasterizer::Merge& pass, const float* b,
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

// Whether the sixteen pixels of half floats in `halves` have every bit zero.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline bool allBitsZero(
    const __m256i (&halves)[4]) {
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(halves[0], halves[1]), _mm256_or_si256(halves[2], halves[3]));
    return _mm256_testz_si256(any, any) != 0;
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
__attribute__((target("avx512f,avx512bw,avx512vl,fma"))) inline void mergeHalvesOverClearBySixteens(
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
            // Sixteen clear stroke pixels (every bit zero) give sixteen clear pixels.
            _mm512_storeu_si512(out + std::ptrdiff_t(i) * 4, allBitsZero(halves)
                                                                 ? _mm512_setzero_si512()
                                                                 : sixteenPixelsOverClear<WholeOpacity>(halves, weight));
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
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void mergeHalvesOverBytesBySixteens(
    float opacity, const uint8_t* under, std::ptrdiff_t underStride, const uint8_t* over, std::ptrdiff_t overStride,
    uint8_t* out, std::ptrdiff_t outStride, int count, int rows) {
    const __m512 weight = _mm512_set1_ps(opacity);
    const int whole = count / 16 * 16, rest = count - whole;
    const bool inPlace = out == under && outStride == underStride;
    // Four bytes or four half floats a pixel: one mask bit a value either way.
    __mmask16 masks[4];
    for (int q = 0; q < 4; ++q) masks[q] = __mmask16((1u << (std::clamp(rest - 4 * q, 0, 4) * 4)) - 1u);
    for (int row = 0; row < rows; ++row, under += underStride, over += overStride, out += outStride) {
        __m128i bytes[4], merged[4];
        __m256i halves[4];
        for (int i = 0; i < whole; i += 16) {
            for (int q = 0; q < 4; ++q)
                halves[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over + std::ptrdiff_t(i + 4 * q) * 8));
            // Under sixteen clear stroke pixels (every bit zero) the arithmetic
            // gives the bottom's bytes back: they are copied, or left where
            // the output is the bottom. Most of a stroke's tile is clear.
            if (allBitsZero(halves)) {
                if (!inPlace)
                    _mm512_storeu_si512(out + std::ptrdiff_t(i) * 4,
                                        _mm512_loadu_si512(under + std::ptrdiff_t(i) * 4));
                continue;
            }
            for (int q = 0; q < 4; ++q)
                bytes[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + std::ptrdiff_t(i + 4 * q) * 4));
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

}  // namespace kivdab
