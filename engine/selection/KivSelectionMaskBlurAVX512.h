#pragma once

// The blur's column sums on AVX-512.
#include <cstdint>

namespace kivmask {

// blurBlockDownColumns's four rows at a time for a block 32 pixels wide, on
// AVX-512, with the same additions in the same order, each tap's product and
// sum fused into one rounding (the sums differ from the loop's in their last
// bits, far below a byte, for a third fewer instructions). A row read above or
// below a pixel at one tap is read again for the next pixel down at the next
// tap, so the four rows' reads move along in registers and each tap loads
// one new row above and one below, where blurBlockDownColumns loads four of
// each. Returns how many rows it made (a multiple of four).
int32_t blurBlockDownColumnsWithAVX512(const float* middle, const float* weights, int32_t taps, int32_t rows,
                                       const int32_t* skips, const float* const* known, uint8_t* out);

// Whether the processor runs blurBlockDownColumnsWithAVX512.
bool hasAVX512();

}  // namespace kivmask
