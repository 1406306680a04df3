#pragma once

// What the dab rasterizer's files share: the pixel formats' loads and stores,
// the row of zeros a clear input reads, the run length, and the processor's
// features the loops are chosen by.
#include "engine/graph/KivDabPixels.h"
#include "engine/graph/KivDabRasterizer.h"

#include <cpuid.h>
// GCC 12's AVX-512 header fills the unused lanes of some intrinsics (the
// reductions, the unmasked min, max and shifts) from a deliberately undefined
// vector, and at -O3 warns of it where they are inlined; the lanes are never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kivdab {

using Accumulation = KivDabRasterizer::Accumulation;

// Pixels laid at a time: a row's coverage stays in the first-level cache.
inline constexpr int kChunk = 256;

inline float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// One pixel of each target format as four floats in 0…1, and runs of them.
template <int64_t Format>
using Pixels = KivDabPixels<Format>;

// A row of zeros, 4096 pixels of half floats: every row of a clear input no
// wider than that.
inline constexpr std::size_t kZeroRowBytes = 4096 * 8;
alignas(64) inline constexpr std::array<uint8_t, kZeroRowBytes> kZeroRow{};
inline const uint8_t* zeroRow() { return kZeroRow.data(); }

inline const bool processorHasAVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

inline const bool processorHasAVX512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

// Four pixels of a smudge dab at a time in the quarters of a vector, the
// cases chosen by masks: smudgeTwo's operations in its order, so its bits.
// Where the four pixels and the wet content over them are all opaque (most
// of a picture) only that case is worked out; lanes outside `active` (past
// the end of a run, never stored) do not count against it. The zero-masked
// forms of the intrinsics are taken (every lane set): the plain ones start
// from an undefined vector that this compiler warns of.
inline constexpr __mmask16 kAlphaLanes = 0x8888, kAllLanes = 0xFFFF;

inline const bool hasAVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

inline const bool hasAVX512 = [] {
    __builtin_cpu_init();
    // The wet columns' loops use AVX-512 DQ's conversions too.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}();

inline const bool hasFMA = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

inline const bool processorHasF16C = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return processorHasAVX2 && __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
}();

}  // namespace kivdab
