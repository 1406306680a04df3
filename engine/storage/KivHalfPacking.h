#pragma once

#include <cstdint>

// The half-packed encoding of format-6 pixels on the CPU: a component value v in
// [0, 1] stored as a half float chosen so that the 16 bits are spread evenly over
// [0, 1] (each binade from 2^-14 to 2^15 takes 1024/30719 of the range, the top one
// the rest), with the sign of 2v - 1 in the half's sign. The GPU programs use the
// same mapping.
namespace KivHalfPacking {

// The packed half (as its float value) for v in [0, 1].
float halfPack(float v);
// The value in [0, 1] a packed half (as its float value) stands for.
float halfUnpack(float h);

// The same on the 16-bit half encodings of KivPixelTools.
uint16_t packHalf(uint16_t plainHalf);
uint16_t unpackHalf(uint16_t packedHalf);

// `count` 16-bit halves from source to destination (which may be the same place),
// packed or unpacked on the way; the memory needs no alignment.
void packHalves(const uint8_t* source, uint8_t* destination, int64_t count);
void unpackHalves(const uint8_t* source, uint8_t* destination, int64_t count);

}  // namespace KivHalfPacking
