/*
 * Turns the vertical pass of a symmetric blur into bytes for a block 32 floats wide, four rows per
 * step. Each step starts from the weighted centre rows or from partial sums, adds the remaining
 * taps' row pairs, then clamps and rounds. The processor check must pass before the blur is
 * called, since its AVX-512 instructions fault elsewhere.
 */
#include "engine/selection/KivSelectionMaskBlurAVX512.h"

// GCC 12's AVX-512 header fills the unused lanes of some intrinsics from a
// deliberately undefined vector, and at -O3 warns of it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>

namespace kivmask {

// `middle` points at the block's first row and needs taps - 1 readable rows before it and after
// the block's last one.
__attribute__((target("avx512f"))) int32_t blurBlockDownColumnsWithAVX512(const float* middle, const float* weights,
                                                                         int32_t taps, int32_t rows,
                                                                         const int32_t* skips,
                                                                         const float* const* known, uint8_t* out) {
    constexpr int32_t kWidth = 32, kRows = 4;
    const __m512 zero = _mm512_setzero_ps(), most = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    int32_t y = 0;
    for (; y + kRows <= rows; y += kRows) {
        // The four rows go on from the fewest taps known to all of them.
        const int32_t skip = std::min(std::min(skips[y], skips[y + 1]), std::min(skips[y + 2], skips[y + 3]));
        __m512 sum[kRows][2], above[kRows][2], below[kRows][2];
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t h = 0; h < 2; ++h) {
                const float* centre = middle + (y + r) * kWidth + 16 * h;
                // `known` holds 32 sums per tap for each row: with skip 5 the load starts at float
                // 160 and the loop resumes at tap 6. It is not read when skip is 0.
                sum[r][h] = skip > 0 ? _mm512_loadu_ps(known[y + r] + skip * kWidth + 16 * h)
                                     : _mm512_mul_ps(_mm512_set1_ps(weights[0]), _mm512_loadu_ps(centre));
            }
        int32_t i = skip + 1;
        if (i < taps) {
            for (int32_t r = 0; r < kRows; ++r)
                for (int32_t h = 0; h < 2; ++h) {
                    above[r][h] = _mm512_loadu_ps(middle + (y + r - i) * kWidth + 16 * h);
                    below[r][h] = _mm512_loadu_ps(middle + (y + r + i) * kWidth + 16 * h);
                }
            for (;; ++i) {
                const __m512 weight = _mm512_set1_ps(weights[i]);
                for (int32_t r = 0; r < kRows; ++r)
                    for (int32_t h = 0; h < 2; ++h) {
                        const __m512 pair = _mm512_add_ps(above[r][h], below[r][h]);
                        sum[r][h] = _mm512_fmadd_ps(weight, pair, sum[r][h]);
                    }
                // Leaving before the shift keeps the loads within taps - 1 rows of the block.
                if (i + 1 == taps) break;
                for (int32_t h = 0; h < 2; ++h) {
                    // Runs from the last row down so that no register is overwritten before it is
                    // passed on; `below` moves the opposite way.
                    for (int32_t r = kRows - 1; r > 0; --r) above[r][h] = above[r - 1][h];
                    above[0][h] = _mm512_loadu_ps(middle + (y - i - 1) * kWidth + 16 * h);
                    for (int32_t r = 0; r + 1 < kRows; ++r) below[r][h] = below[r + 1][h];
                    below[kRows - 1][h] = _mm512_loadu_ps(middle + (y + kRows + i) * kWidth + 16 * h);
                }
            }
        }
        // The nearest bytes, halves up, as byteOf makes them.
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t h = 0; h < 2; ++h) {
                const __m512 clamped = _mm512_min_ps(_mm512_max_ps(sum[r][h], zero), most);
                // Truncation after adding a half sends 2.5 to 3, and the clamp keeps 255.5 at 255.
                const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(_mm512_add_ps(clamped, half)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (y + r) * kWidth + 16 * h), bytes);
            }
    }
    // With 10 rows this is 8, and the last two remain for the caller.
    return y;
}

bool hasAVX512() {
    // Asked once, on the first call; later calls reuse the answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}

}  // namespace kivmask
