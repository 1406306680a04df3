/*
 * Converts rows of half floats to floats and back, eight at a time with F16C instructions or one
 * by one with the header's scalar functions. A flag worked out once at static initialization picks
 * the path for both directions.
 */
#include "engine/storage/KivHalfFloats.h"

#include <cpuid.h>
#include <immintrin.h>

namespace {

__attribute__((target("avx,f16c"))) void widenWithF16C(const uint16_t* from, float* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(to + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i))));
    // The last count % 8 elements go singly, so no load or store reaches past the arrays: 11
    // elements are one vector and three singles.
    for (; i < count; ++i) to[i] = _cvtsh_ss(from[i]);
}

__attribute__((target("avx,f16c"))) void narrowWithF16C(const float* from, uint16_t* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(from + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (; i < count; ++i) to[i] = uint16_t(_cvtss_sh(from[i], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// Reads false until this initializer has run, so a conversion called earlier, from another static
// initializer, takes the scalar path.
const bool hasF16C = [] {
    __builtin_cpu_init();
    // F16C is asked of the processor directly: not every compiler knows its name here.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
    return __builtin_cpu_supports("avx") && f16c;
}();

}  // namespace

void KivHalfFloats::widenRow(const uint16_t* from, float* to, std::size_t count) {
    if (hasF16C) {
        widenWithF16C(from, to, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) to[i] = widen(from[i]);
}

void KivHalfFloats::narrowRow(const float* from, uint16_t* to, std::size_t count) {
    if (hasF16C) {
        narrowWithF16C(from, to, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) to[i] = narrow(from[i]);
}
