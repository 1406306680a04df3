#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Conversions between IEEE half floats and floats as the compiler's _Float16
// (and the conversion instructions) convert them: widening is exact (a signalling NaN comes back quiet), and
// narrowing rounds to nearest, ties to even, with subnormal results, overflow to
// infinity and NaN kept NaN. The row conversions run through F16C where the
// processor has it and through the plain scalar code elsewhere; both give the
// same bits. Stateless and thread-safe.
class KivHalfFloats {
public:
    // The exact widening of one half, in a few integer and float operations.
    static float widen(uint16_t half) {
        // The magnitude's bits moved into a float's place read 2^-112 of the
        // value for normal and subnormal halves alike (the float is then normal
        // or subnormal itself, and the product exact).
        const uint32_t magnitude = uint32_t(half & 0x7FFFu) << 13;
        float value;
        if ((half & 0x7C00u) == 0x7C00u) {
            // Infinity, or NaN made quiet as the conversion instructions make it.
            const uint32_t bits = 0x7F800000u | magnitude | ((half & 0x3FFu) ? 0x00400000u : 0u);
            std::memcpy(&value, &bits, sizeof value);
        } else {
            std::memcpy(&value, &magnitude, sizeof value);
            value *= 0x1p112f;
        }
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        bits |= uint32_t(half & 0x8000u) << 16;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // One float narrowed, rounded to nearest even, in integer steps and one float
    // addition (which does the rounding of results below the smallest normal half).
    static uint16_t narrow(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const uint32_t sign = bits & 0x80000000u;
        bits ^= sign;
        uint32_t half;
        if (bits >= 0x47800000u) {
            // Too large for a half, infinity, or NaN (made quiet, its payload's top bits kept).
            half = bits > 0x7F800000u ? 0x7E00u | ((bits >> 13) & 0x3FFu) : 0x7C00u;
        } else if (bits < 0x38800000u) {
            // Below the smallest normal half: adding 0.5 lines the half's subnormal
            // step up with the float's last place, so the addition rounds for us.
            constexpr uint32_t magicBits = 0x3F000000u;
            float magic;
            std::memcpy(&magic, &magicBits, sizeof magic);
            float shifted;
            std::memcpy(&shifted, &bits, sizeof shifted);
            shifted += magic;
            std::memcpy(&half, &shifted, sizeof half);
            half -= magicBits;
        } else {
            // Rebias the exponent and round the 13 dropped bits to nearest even; a carry
            // into the exponent is the right answer, up to infinity.
            const uint32_t odd = (bits >> 13) & 1u;
            half = (bits + 0xC8000FFFu + odd) >> 13;
        }
        return uint16_t(half | (sign >> 16));
    }

    // The count halves at `from` widened into `to`.
    static void widenRow(const uint16_t* from, float* to, std::size_t count);
    // The count floats at `from` narrowed into `to`.
    static void narrowRow(const float* from, uint16_t* to, std::size_t count);
};
