#include "engine/graph/KivWetMixing.h"

#include "engine/graph/KivDabPixels.h"
#include "engine/storage/KivPixelFormat.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

inline float mix(float x, float y, float a) { return x * (1.0f - a) + y * a; }

// The paint b takes in the canvas s by alpha.
void pickUp(float b[4], const float s[4], float alpha) {
    if (b[3] == 0.0f) {
        for (int c = 0; c < 3; ++c) b[c] = s[c];
        b[3] = s[3] * alpha;
    } else if (s[3] == 0.0f) {
        b[3] *= 1.0f - alpha;
    } else if (b[3] == 1.0f && s[3] == 1.0f) {
        for (int c = 0; c < 3; ++c) b[c] = mix(b[c], s[c], alpha);
    } else {
        const float A = b[3] * (1.0f - alpha) + s[3] * alpha;
        if (A > 0.0001f) {
            for (int c = 0; c < 3; ++c) b[c] = mix(b[c] * b[3], s[c] * s[3], alpha) / A;
            b[3] = A;
        }
    }
}

// The rows of the wet content take in the canvas, a run of pixels at a time.
template <int64_t Format>
void mixRows(const KivDabRasterizer::Target& wet, const KivDabRasterizer::Target& canvas, float alpha) {
    using Pixels = KivDabPixels<Format>;
    const int width = std::min(wet.width, canvas.width), height = std::min(wet.height, canvas.height);
    constexpr int kRun = 256;
    float paint[kRun * 4], under[kRun * 4];
    for (int y = 0; y < height; ++y) {
        uint8_t* to = wet.pixels + std::ptrdiff_t(y) * wet.bytesPerRow;
        const uint8_t* from = canvas.pixels + std::ptrdiff_t(y) * canvas.bytesPerRow;
        for (int x0 = 0; x0 < width; x0 += kRun) {
            const int count = std::min(kRun, width - x0);
            uint8_t* run = to + std::ptrdiff_t(x0) * Pixels::kBytes;
            Pixels::loadRun(run, paint, count);
            Pixels::loadRun(from + std::ptrdiff_t(x0) * Pixels::kBytes, under, count);
            for (int x = 0; x < count; ++x) pickUp(paint + std::ptrdiff_t(x) * 4, under + std::ptrdiff_t(x) * 4, alpha);
            Pixels::storeRun(run, paint, count);
        }
    }
}

// Two half-float pixels at a time, each in its own half of a vector: every
// case of pickUp is worked out and the pixel's own chosen by its alphas, with
// the same operations in the same order, so the bits are those of the scalar
// loop. FMA is left out on purpose: fused, the sums would round otherwise.
__attribute__((target("avx2,f16c"))) inline __m256 pickUpTwo(__m256 b, __m256 s, __m256 alpha, __m256 rest) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    // Each pixel's alpha across its four lanes.
    const __m256 b3 = _mm256_permute_ps(b, 0xFF), s3 = _mm256_permute_ps(s, 0xFF);
    const __m256 A = _mm256_add_ps(_mm256_mul_ps(b3, rest), _mm256_mul_ps(s3, alpha));
    // Partly transparent: premultiplied, mixed, divided again, when A is above 0.0001.
    const __m256 mixedPremultiplied = _mm256_div_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(b, b3), rest), _mm256_mul_ps(_mm256_mul_ps(s, s3), alpha)),
        _mm256_max_ps(A, _mm256_set1_ps(0.0001f)));
    __m256 r = _mm256_blendv_ps(b, _mm256_blend_ps(mixedPremultiplied, A, 0x88),
                                _mm256_cmp_ps(A, _mm256_set1_ps(0.0001f), _CMP_GT_OQ));
    // Both opaque: the colours mixed, alpha kept.
    const __m256 opaque = _mm256_and_ps(_mm256_cmp_ps(b3, one, _CMP_EQ_OQ), _mm256_cmp_ps(s3, one, _CMP_EQ_OQ));
    const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(b, rest), _mm256_mul_ps(s, alpha));
    r = _mm256_blendv_ps(r, _mm256_blend_ps(mixed, b, 0x88), opaque);
    // A clear canvas: the paint thins.
    r = _mm256_blendv_ps(r, _mm256_blend_ps(b, _mm256_mul_ps(b, rest), 0x88), _mm256_cmp_ps(s3, zero, _CMP_EQ_OQ));
    // No paint on the brush: it takes the canvas's colour.
    r = _mm256_blendv_ps(r, _mm256_blend_ps(s, _mm256_mul_ps(s, alpha), 0x88), _mm256_cmp_ps(b3, zero, _CMP_EQ_OQ));
    return r;
}

__attribute__((target("avx2,f16c"))) void mixHalfRowsWithF16C(const KivDabRasterizer::Target& wet,
                                                             const KivDabRasterizer::Target& canvas, float alpha) {
    const int width = std::min(wet.width, canvas.width), height = std::min(wet.height, canvas.height);
    const __m256 a = _mm256_set1_ps(alpha), rest = _mm256_set1_ps(1.0f - alpha);
    for (int y = 0; y < height; ++y) {
        uint8_t* to = wet.pixels + std::ptrdiff_t(y) * wet.bytesPerRow;
        const uint8_t* from = canvas.pixels + std::ptrdiff_t(y) * canvas.bytesPerRow;
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            __m128i* p = reinterpret_cast<__m128i*>(to + std::ptrdiff_t(x) * 8);
            const __m256 b = _mm256_cvtph_ps(_mm_loadu_si128(p));
            const __m256 s = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + std::ptrdiff_t(x) * 8)));
            _mm_storeu_si128(p, _mm256_cvtps_ph(pickUpTwo(b, s, a, rest), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
        }
        if (x < width) {
            // The last pixel of an odd row, beside a clear one.
            alignas(16) uint8_t paint[16] = {}, under[16] = {};
            std::memcpy(paint, to + std::ptrdiff_t(x) * 8, 8);
            std::memcpy(under, from + std::ptrdiff_t(x) * 8, 8);
            const __m256 b = _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(paint)));
            const __m256 s = _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(under)));
            _mm_store_si128(reinterpret_cast<__m128i*>(paint),
                            _mm256_cvtps_ph(pickUpTwo(b, s, a, rest), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            std::memcpy(to + std::ptrdiff_t(x) * 8, paint, 8);
        }
    }
}

const bool hasF16C = [] {
    __builtin_cpu_init();
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
    return __builtin_cpu_supports("avx2") && f16c;
}();

}  // namespace

bool KivWetMixing::mixesIn(int64_t format) {
    return format == KivPixelFormat::RGBAHalf || format == KivPixelFormat::RGBA8;
}

void KivWetMixing::mix(const KivDabRasterizer::Target& wet, const KivDabRasterizer::Target& canvas, float alpha) {
    if (!wet.pixels || !canvas.pixels || wet.format != canvas.format || !mixesIn(wet.format)) return;
    if (wet.format == KivPixelFormat::RGBAHalf) {
        if (hasF16C)
            mixHalfRowsWithF16C(wet, canvas, alpha);
        else
            mixRows<KivPixelFormat::RGBAHalf>(wet, canvas, alpha);
    } else {
        mixRows<KivPixelFormat::RGBA8>(wet, canvas, alpha);
    }
}
