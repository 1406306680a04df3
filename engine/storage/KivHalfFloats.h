#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Conversions between IEEE half floats and floats as the compiler's _Float16
// converts them: widening is exact (a signalling NaN comes back quiet), and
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
    // One float narrowed, rounded to nearest even.
    static uint16_t narrow(float value) {
        const _Float16 half = _Float16(value);
        uint16_t bits;
        std::memcpy(&bits, &half, sizeof bits);
        return bits;
    }

    // The count halves at `from` widened into `to`.
    static void widenRow(const uint16_t* from, float* to, std::size_t count);
    // The count floats at `from` narrowed into `to`.
    static void narrowRow(const float* from, uint16_t* to, std::size_t count);
};
