#include "engine/graph/KivDitherNoise.h"

#include <algorithm>
#include <immintrin.h>

namespace {

// Where the C library also works out its single-precision sine with fused multiply-adds.
const bool hasAVX512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma");
}();

// π/2 in three parts: the first two of 33 bits, so that their multiples by
// the quarter turns of an argument up to kLargestArgument are exact and the
// first leaves the remainder exactly; taken off a part at a time, they leave
// it within a unit of its last place however close to the multiple the
// argument lies.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0.6366197723675814;

// 1/n! with alternating signs: the terms of the series of sine (odd n) and cosine (even n).
constexpr double inverseFactorial(int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return ((n / 2) % 2 ? -1.0 : 1.0) / f;
}
// The series of sin r / r and of cos r in r², each to the term past which it
// changes less than 2^-32 of the value over ±π/4.
constexpr int kTerms = 6;
constexpr double kSinTerms[kTerms] = {inverseFactorial(1), inverseFactorial(3), inverseFactorial(5),
                                      inverseFactorial(7), inverseFactorial(9), inverseFactorial(11)};
constexpr double kCosTerms[kTerms] = {inverseFactorial(0), inverseFactorial(2), inverseFactorial(4),
                                      inverseFactorial(6), inverseFactorial(8), inverseFactorial(10)};

// Arguments past this are left to the C library (the noise's lie within 0 to 91.3).
constexpr double kLargestArgument = 100.0;
// How near, relatively, to a halfway point between two floats a sine worked
// out here may lie and still be taken to round as the C library's does: the
// C library's sine misses the exact one by up to 2^-27.9 (checked against it
// for every float argument up to kLargestArgument, either sign), this one by
// less than 2^-32.
constexpr double kClearance = 0x1.6a09e6p-28;

// (The intrinsics' masked forms, over every lane, leave no lane undefined.)
// The sines of eight float arguments (as doubles) rounded to floats into
// `sine`; answers the lanes whose rounding might differ from the C library's.
__attribute__((target("arch=x86-64-v4"))) inline __mmask8 sines(__m512d x, __m256& sine) {
    const __m512d n = _mm512_maskz_roundscale_pd(0xFF, _mm512_mul_pd(x, _mm512_set1_pd(kTwoOverPi)),
                                                _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m512d r = _mm512_sub_pd(x, _mm512_mul_pd(n, _mm512_set1_pd(kHalfPi1)));
    r = _mm512_sub_pd(r, _mm512_mul_pd(n, _mm512_set1_pd(kHalfPi2)));
    r = _mm512_sub_pd(r, _mm512_mul_pd(n, _mm512_set1_pd(kHalfPi3)));
    const __m512d r2 = _mm512_mul_pd(r, r);
    // The quarter turn n falls in: sin, cos, −sin, −cos of the remainder, each
    // lane through the one series it needs.
    const __m512i quarter = _mm512_maskz_cvtpd_epi64(0xFF, n);
    const __mmask8 odd = _mm512_test_epi64_mask(quarter, _mm512_set1_epi64(1));
    const __mmask8 negative = _mm512_test_epi64_mask(quarter, _mm512_set1_epi64(2));
    __m512d p = _mm512_mask_blend_pd(odd, _mm512_set1_pd(kSinTerms[kTerms - 1]), _mm512_set1_pd(kCosTerms[kTerms - 1]));
    for (int i = kTerms - 2; i >= 0; --i)
        p = _mm512_fmadd_pd(p, r2, _mm512_mask_blend_pd(odd, _mm512_set1_pd(kSinTerms[i]), _mm512_set1_pd(kCosTerms[i])));
    __m512d s = _mm512_mask_mul_pd(p, __mmask8(~odd), p, r);
    s = _mm512_mask_sub_pd(s, negative, _mm512_setzero_pd(), s);
    // Sure where the value moved either way by the clearance rounds to the same float.
    const __m512d margin = _mm512_mul_pd(s, _mm512_set1_pd(kClearance));
    const __m256 low = _mm512_maskz_cvtpd_ps(0xFF, _mm512_sub_pd(s, margin));
    const __m256 high = _mm512_maskz_cvtpd_ps(0xFF, _mm512_add_pd(s, margin));
    // Past the largest argument, not a number, or zero (whose sign the C library keeps).
    const __m512d size = _mm512_abs_pd(x);
    const __mmask8 elsewhere = _mm512_cmp_pd_mask(size, _mm512_set1_pd(kLargestArgument), _CMP_NLE_UQ) |
                               _mm512_cmp_pd_mask(size, _mm512_setzero_pd(), _CMP_EQ_OQ);
    sine = _mm512_maskz_cvtpd_ps(0xFF, s);
    return __mmask8(_mm256_cmp_ps_mask(low, high, _CMP_NEQ_UQ) | elsewhere);
}

// A chunk of vectors at a time, in three passes: the sines worked out here,
// with no call among them so that the vectors' work overlaps; the C library's
// where these are unsure; the noise from the sines.
__attribute__((target("arch=x86-64-v4"))) void rowWithAVX512(const float* columnHashes, float rowHash, float* out,
                                                              int count) {
    constexpr int kLanes = 8, kVectors = 8;
    const float across = 78.233f * rowHash;
    int i = 0;
    while (i + kLanes <= count) {
        const int vectors = std::min(kVectors, (count - i) / kLanes);
        __mmask8 unsure[kVectors];
        for (int v = 0; v < vectors; ++v) {
            const float* const hashes = columnHashes + i + v * kLanes;
            const __m256 argument =
                _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(hashes), _mm256_set1_ps(12.9898f)), _mm256_set1_ps(across));
            __m256 sine;
            unsure[v] = sines(_mm512_maskz_cvtps_pd(0xFF, argument), sine);
            _mm256_storeu_ps(out + i + v * kLanes, sine);
        }
        for (int v = 0; v < vectors; ++v)
            for (unsigned lanes = unsure[v]; lanes; lanes &= lanes - 1) {
                const int at = i + v * kLanes + __builtin_ctz(lanes);
                out[at] = std::sin(12.9898f * columnHashes[at] + across);
            }
        for (int v = 0; v < vectors; ++v) {
            float* const to = out + i + v * kLanes;
            const __m256 scaled = _mm256_mul_ps(_mm256_loadu_ps(to), _mm256_set1_ps(43758.5453f));
            _mm256_storeu_ps(to, _mm256_sub_ps(scaled, _mm256_floor_ps(scaled)));
        }
        i += vectors * kLanes;
    }
    for (; i < count; ++i) out[i] = KivDitherNoise::noise(columnHashes[i], rowHash);
}

}  // namespace

bool KivDitherNoise::rowsAtOnce() { return hasAVX512; }

void KivDitherNoise::row(const float* columnHashes, float rowHash, float* out, int count) {
    if (hasAVX512) {
        rowWithAVX512(columnHashes, rowHash, out, count);
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = noise(columnHashes[i], rowHash);
}
