#include "engine/graph/KivDitherNoise.h"

#include <immintrin.h>

namespace {

const bool hasAVX2AndFMA = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();

// π/2 in three parts, each the rest of the one before rounded to a double: a
// multiple of it taken off a sine's argument, a part at a time with fused
// multiply-adds, leaves the remainder within a few units of its last place
// however close to the multiple the argument lies.
constexpr double kHalfPi1 = 1.5707963267948966;
constexpr double kHalfPi2 = 6.123233995736766e-17;
constexpr double kHalfPi3 = -1.4973849048591698e-33;
constexpr double kTwoOverPi = 0.6366197723675814;

// 1/n! with alternating signs: the series of sine (odd n) and cosine (even n)
// up to the terms past which, over ±π/4, they change nothing in a double.
constexpr double inverseFactorial(int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return ((n / 2) % 2 ? -1.0 : 1.0) / f;
}

// Arguments past this are left to the C library (the noise's lie within 0 to 91.3).
constexpr double kLargestArgument = 100.0;
// How near, relatively, to a halfway point between two floats a sine worked
// out here may lie and still be taken to round as the C library's does: the
// C library's sine misses the exact one by up to half this (checked against it
// for every float argument up to kLargestArgument, either sign), this one by
// a few units of a double's last place.
constexpr double kClearance = 0x1p-27;

__attribute__((target("avx2,fma"))) inline __m256d polynomial(__m256d x2, const double* c, int terms) {
    __m256d p = _mm256_set1_pd(c[terms - 1]);
    for (int i = terms - 2; i >= 0; --i) p = _mm256_fmadd_pd(p, x2, _mm256_set1_pd(c[i]));
    return p;
}

// The sines of four float arguments, worked out in double precision; `unsure`
// marks those whose rounding to a float might differ from the C library's.
__attribute__((target("avx2,fma"))) inline __m256d sines(__m256d x, int& unsure) {
    static constexpr double sinTerms[] = {inverseFactorial(3),  inverseFactorial(5),  inverseFactorial(7),
                                          inverseFactorial(9),  inverseFactorial(11), inverseFactorial(13),
                                          inverseFactorial(15), inverseFactorial(17)};
    static constexpr double cosTerms[] = {inverseFactorial(0),  inverseFactorial(2),  inverseFactorial(4),
                                          inverseFactorial(6),  inverseFactorial(8),  inverseFactorial(10),
                                          inverseFactorial(12), inverseFactorial(14), inverseFactorial(16),
                                          inverseFactorial(18)};
    const __m256d n =
        _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(kTwoOverPi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(n, _mm256_set1_pd(kHalfPi1), x);
    r = _mm256_fnmadd_pd(n, _mm256_set1_pd(kHalfPi2), r);
    r = _mm256_fnmadd_pd(n, _mm256_set1_pd(kHalfPi3), r);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d sine = _mm256_fmadd_pd(_mm256_mul_pd(r, r2), polynomial(r2, sinTerms, 8), r);
    const __m256d cosine = polynomial(r2, cosTerms, 10);
    // The quarter turn n falls in: sin, cos, −sin, −cos of the remainder.
    const __m256i quarter = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(n));
    const __m256i one = _mm256_set1_epi64x(1), two = _mm256_set1_epi64x(2);
    const __m256d odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(quarter, one), one));
    const __m256d negative = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(quarter, two), two));
    __m256d s = _mm256_blendv_pd(sine, cosine, odd);
    s = _mm256_blendv_pd(s, _mm256_sub_pd(_mm256_setzero_pd(), s), negative);
    // Sure where the value moved either way by the clearance rounds to the same float.
    const __m256d margin = _mm256_mul_pd(s, _mm256_set1_pd(kClearance));
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(s, margin)), high = _mm256_cvtpd_ps(_mm256_add_pd(s, margin));
    // Past the largest argument, NaN, or zero (whose sign the C library keeps).
    const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d elsewhere = _mm256_or_pd(_mm256_cmp_pd(size, _mm256_set1_pd(kLargestArgument), _CMP_NLE_UQ),
                                           _mm256_cmp_pd(size, _mm256_setzero_pd(), _CMP_EQ_OQ));
    unsure = _mm_movemask_ps(_mm_cmpneq_ps(low, high)) | _mm256_movemask_pd(elsewhere);
    return s;
}

__attribute__((target("avx2,fma"))) void rowWithAVX2(const float* columnHashes, float rowHash, float* out,
                                                     int count) {
    const __m256 across = _mm256_set1_ps(78.233f * rowHash);
    const __m256 scale = _mm256_set1_ps(43758.5453f);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 argument = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(12.9898f), _mm256_loadu_ps(columnHashes + i)),
                                              across);
        int unsureLow = 0, unsureHigh = 0;
        const __m128 low = _mm256_cvtpd_ps(sines(_mm256_cvtps_pd(_mm256_castps256_ps128(argument)), unsureLow));
        const __m128 high = _mm256_cvtpd_ps(sines(_mm256_cvtps_pd(_mm256_extractf128_ps(argument, 1)), unsureHigh));
        alignas(32) float sine[8];
        _mm256_store_ps(sine, _mm256_set_m128(high, low));
        if (const int unsure = unsureLow | unsureHigh << 4) {
            alignas(32) float arguments[8];
            _mm256_store_ps(arguments, argument);
            for (int lane = 0; lane < 8; ++lane)
                if (unsure & (1 << lane)) sine[lane] = std::sin(arguments[lane]);
        }
        const __m256 scaled = _mm256_mul_ps(_mm256_load_ps(sine), scale);
        _mm256_storeu_ps(out + i, _mm256_sub_ps(scaled, _mm256_floor_ps(scaled)));
    }
    for (; i < count; ++i) out[i] = KivDitherNoise::noise(columnHashes[i], rowHash);
}

}  // namespace

void KivDitherNoise::row(const float* columnHashes, float rowHash, float* out, int count) {
    if (hasAVX2AndFMA) {
        rowWithAVX2(columnHashes, rowHash, out, count);
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = noise(columnHashes[i], rowHash);
}
