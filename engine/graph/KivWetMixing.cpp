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

// A run of the wet content takes in the canvas, up to kRun pixels at a time.
template <int64_t Format>
void mixScalarRun(uint8_t* to, const uint8_t* from, int count, float alpha) {
    using Pixels = KivDabPixels<Format>;
    constexpr int kRun = 256;
    float paint[kRun * 4], under[kRun * 4];
    for (int x0 = 0; x0 < count; x0 += kRun) {
        const int n = std::min(kRun, count - x0);
        uint8_t* run = to + std::ptrdiff_t(x0) * Pixels::kBytes;
        Pixels::loadRun(run, paint, n);
        Pixels::loadRun(from + std::ptrdiff_t(x0) * Pixels::kBytes, under, n);
        for (int x = 0; x < n; ++x) pickUp(paint + std::ptrdiff_t(x) * 4, under + std::ptrdiff_t(x) * 4, alpha);
        Pixels::storeRun(run, paint, n);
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

// A run of count half-float pixels, two at a time; the last of an odd run
// beside a clear one.
__attribute__((target("avx2,f16c"))) void mixHalfRunWithF16C(uint8_t* to, const uint8_t* from, int count,
                                                            float alpha) {
    const __m256 a = _mm256_set1_ps(alpha), rest = _mm256_set1_ps(1.0f - alpha);
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        __m128i* p = reinterpret_cast<__m128i*>(to + std::ptrdiff_t(x) * 8);
        const __m256 b = _mm256_cvtph_ps(_mm_loadu_si128(p));
        const __m256 s = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + std::ptrdiff_t(x) * 8)));
        _mm_storeu_si128(p, _mm256_cvtps_ph(pickUpTwo(b, s, a, rest), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    if (x < count) {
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

// Four half-float pixels at a time in the four quarters of a vector, the
// cases chosen by masks: the operations and their order are pickUpTwo's, so
// are the bits. Where all four pixels and the canvas under them are opaque
// (most of a picture) only that case is worked out; the lanes outside
// `active` (past the end of a run, loaded as zeros and never stored) do not
// count against it. The zero-masked forms of
// the intrinsics are taken throughout (with every lane set): the plain ones
// start from an undefined vector that this compiler warns of.
constexpr __mmask16 kAlphaLanes = 0x8888, kAllLanes = 0xFFFF;

__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) inline __m512 pickUpFour(__m512 b, __m512 s, __m512 alpha,
                                                                                   __m512 rest,
                                                                                   __mmask16 active = kAllLanes) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 b3 = _mm512_maskz_permute_ps(kAllLanes, b, 0xFF), s3 = _mm512_maskz_permute_ps(kAllLanes, s, 0xFF);
    const __mmask16 opaque = _mm512_cmp_ps_mask(b3, one, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(s3, one, _CMP_EQ_OQ);
    const __m512 mixed = _mm512_add_ps(_mm512_mul_ps(b, rest), _mm512_mul_ps(s, alpha));
    if (__mmask16(opaque | __mmask16(~active)) == kAllLanes) return _mm512_mask_blend_ps(kAlphaLanes, mixed, b);
    const __m512 A = _mm512_add_ps(_mm512_mul_ps(b3, rest), _mm512_mul_ps(s3, alpha));
    const __m512 mixedPremultiplied = _mm512_div_ps(
        _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(b, b3), rest), _mm512_mul_ps(_mm512_mul_ps(s, s3), alpha)),
        _mm512_maskz_max_ps(kAllLanes, A, _mm512_set1_ps(0.0001f)));
    __m512 r = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(A, _mm512_set1_ps(0.0001f), _CMP_GT_OQ), b,
                                    _mm512_mask_blend_ps(kAlphaLanes, mixedPremultiplied, A));
    r = _mm512_mask_blend_ps(opaque, r, _mm512_mask_blend_ps(kAlphaLanes, mixed, b));
    r = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(s3, zero, _CMP_EQ_OQ), r,
                             _mm512_mask_blend_ps(kAlphaLanes, b, _mm512_mul_ps(b, rest)));
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(b3, zero, _CMP_EQ_OQ), r,
                                _mm512_mask_blend_ps(kAlphaLanes, s, _mm512_mul_ps(s, alpha)));
}

// Four half-float pixels as floats.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) inline __m512 widenFour(const uint8_t* halves) {
    return _mm512_maskz_cvtph_ps(kAllLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(halves)));
}

// A run of count half-float pixels, eight at a time, then four, the last one
// to three through masked loads and stores. Eight pixels whose alphas and
// those of the canvas under them are all 1 (as halves: exactly 0x3C00, the
// one half that widens to 1) are told so by two comparisons of their halves
// where they lie, and take pickUpFour's opaque case alone, its operations in
// its order; any other eight go through pickUpFour four by four. The line of
// the next row under each eight pixels of both (toNext and fromNext, the run
// itself where there is none) is fetched into the cache as they are mixed: a
// row of a large pick-up starts a page of its own, on which the processor's
// own fetching ahead has not caught on yet. A hint only: it changes no pixel.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) void mixHalfRunWithAVX512(uint8_t* to,
                                                                                    const uint8_t* from, int count,
                                                                                    float alpha,
                                                                                    const uint8_t* toNext,
                                                                                    const uint8_t* fromNext) {
    const __m512 a = _mm512_set1_ps(alpha), rest = _mm512_set1_ps(1.0f - alpha);
    constexpr int kRounding = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    constexpr __mmask32 kAlphaHalves = 0x88888888u;
    const __m512i opaqueHalf = _mm512_set1_epi16(0x3C00);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(toNext + std::ptrdiff_t(x) * 8), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(fromNext + std::ptrdiff_t(x) * 8), _MM_HINT_T0);
        uint8_t* p = to + std::ptrdiff_t(x) * 8;
        const __m512i paint = _mm512_loadu_si512(p), under = _mm512_loadu_si512(from + std::ptrdiff_t(x) * 8);
        const __mmask32 opaque =
            _mm512_mask_cmpeq_epi16_mask(_mm512_mask_cmpeq_epi16_mask(kAlphaHalves, paint, opaqueHalf), under, opaqueHalf);
        // Each four widened from where they lie (a load, not a move out of the vector).
        const __m512 b0 = widenFour(p), b1 = widenFour(p + 32);
        const __m512 s0 = widenFour(from + std::ptrdiff_t(x) * 8), s1 = widenFour(from + std::ptrdiff_t(x) * 8 + 32);
        __m512 r0, r1;
        if (opaque == kAlphaHalves) {
            r0 = _mm512_mask_blend_ps(kAlphaLanes, _mm512_add_ps(_mm512_mul_ps(b0, rest), _mm512_mul_ps(s0, a)), b0);
            r1 = _mm512_mask_blend_ps(kAlphaLanes, _mm512_add_ps(_mm512_mul_ps(b1, rest), _mm512_mul_ps(s1, a)), b1);
        } else {
            r0 = pickUpFour(b0, s0, a, rest);
            r1 = pickUpFour(b1, s1, a, rest);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_maskz_cvtps_ph(kAllLanes, r0, kRounding));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm512_maskz_cvtps_ph(kAllLanes, r1, kRounding));
    }
    for (; x + 4 <= count; x += 4) {
        __m256i* p = reinterpret_cast<__m256i*>(to + std::ptrdiff_t(x) * 8);
        const __m512 b = _mm512_maskz_cvtph_ps(kAllLanes, _mm256_loadu_si256(p));
        const __m512 s =
            _mm512_maskz_cvtph_ps(kAllLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + std::ptrdiff_t(x) * 8)));
        _mm256_storeu_si256(p, _mm512_maskz_cvtps_ph(kAllLanes, pickUpFour(b, s, a, rest), kRounding));
    }
    if (x < count) {
        const __mmask16 halves = __mmask16((1u << (4 * (count - x))) - 1u);
        void* p = to + std::ptrdiff_t(x) * 8;
        const __m512 b = _mm512_maskz_cvtph_ps(kAllLanes, _mm256_maskz_loadu_epi16(halves, p));
        const __m512 s = _mm512_maskz_cvtph_ps(kAllLanes, _mm256_maskz_loadu_epi16(halves, from + std::ptrdiff_t(x) * 8));
        _mm256_mask_storeu_epi16(p, halves,
                                 _mm512_maskz_cvtps_ph(kAllLanes, pickUpFour(b, s, a, rest, halves), kRounding));
    }
}

// Sixteen bytes as floats over 255.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512 widenBytes(__m128i bytes, __m512 unit) {
    return _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(kAllLanes, _mm512_maskz_cvtepu8_epi32(kAllLanes, bytes)), unit);
}

// mixHalfRunWithAVX512 over 8-bit pixels: widened as the scalar loop loads
// them (over 255), mixed by pickUpFour, and rounded back as it stores them
// (clamped, scaled, a half added, truncated), so the bytes are its own.
__attribute__((target("avx512f,avx512bw,avx512vl,f16c"))) void mixByteRunWithAVX512(uint8_t* to,
                                                                                    const uint8_t* from, int count,
                                                                                    float alpha) {
    const __m512 a = _mm512_set1_ps(alpha), rest = _mm512_set1_ps(1.0f - alpha);
    const __m512 unit = _mm512_set1_ps(1.0f / 255.0f), levels = _mm512_set1_ps(255.0f);
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), half = _mm512_set1_ps(0.5f);
    for (int x = 0; x < count; x += 4) {
        const __mmask16 bytes = __mmask16((1u << (4 * std::min(4, count - x))) - 1u);
        uint8_t* p = to + std::ptrdiff_t(x) * 4;
        const __m512 b = widenBytes(_mm_maskz_loadu_epi8(bytes, p), unit);
        const __m512 s = widenBytes(_mm_maskz_loadu_epi8(bytes, from + std::ptrdiff_t(x) * 4), unit);
        const __m512 clamped =
            _mm512_maskz_min_ps(kAllLanes, _mm512_maskz_max_ps(kAllLanes, pickUpFour(b, s, a, rest, bytes), zero), one);
        const __m512i rounded = _mm512_maskz_cvttps_epi32(kAllLanes, _mm512_add_ps(_mm512_mul_ps(clamped, levels), half));
        _mm_mask_storeu_epi8(p, bytes, _mm512_maskz_cvtepi32_epi8(kAllLanes, rounded));
    }
}

const bool hasF16C = [] {
    __builtin_cpu_init();
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
    return __builtin_cpu_supports("avx2") && f16c;
}();

const bool hasAVX512 = [] {
    __builtin_cpu_init();
    return hasF16C && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}();

}  // namespace

bool KivWetMixing::mixesIn(int64_t format) {
    return format == KivPixelFormat::RGBAHalf || format == KivPixelFormat::RGBA8;
}

void KivWetMixing::mixRun(uint8_t* wet, const uint8_t* canvas, int count, int64_t format, float alpha,
                          const uint8_t* nextWet, const uint8_t* nextCanvas) {
    if (count <= 0) return;
    if (format == KivPixelFormat::RGBAHalf) {
        if (hasAVX512)
            mixHalfRunWithAVX512(wet, canvas, count, alpha, nextWet ? nextWet : wet, nextCanvas ? nextCanvas : canvas);
        else if (hasF16C)
            mixHalfRunWithF16C(wet, canvas, count, alpha);
        else
            mixScalarRun<KivPixelFormat::RGBAHalf>(wet, canvas, count, alpha);
    } else if (format == KivPixelFormat::RGBA8) {
        if (hasAVX512)
            mixByteRunWithAVX512(wet, canvas, count, alpha);
        else
            mixScalarRun<KivPixelFormat::RGBA8>(wet, canvas, count, alpha);
    }
}

void KivWetMixing::mix(const KivDabRasterizer::Target& wet, const KivDabRasterizer::Target& canvas, float alpha) {
    if (!wet.pixels || !canvas.pixels || wet.format != canvas.format || !mixesIn(wet.format)) return;
    const int width = std::min(wet.width, canvas.width), height = std::min(wet.height, canvas.height);
    for (int y = 0; y < height; ++y) {
        uint8_t* const row = wet.pixels + std::ptrdiff_t(y) * wet.bytesPerRow;
        const uint8_t* const under = canvas.pixels + std::ptrdiff_t(y) * canvas.bytesPerRow;
        const bool last = y + 1 == height;
        mixRun(row, under, width, wet.format, alpha, last ? nullptr : row + wet.bytesPerRow,
               last ? nullptr : under + canvas.bytesPerRow);
    }
}
