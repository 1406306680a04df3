#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Colour to transparency in doubles, straight RGBA bytes in and out: with a the
// largest per-channel distance from the chosen colour s, the colour becomes
// (p − s) / a + s (clamped) and the alpha a × alpha. A pixel within half an
// 8-bit level of s is s: it keeps its colour at alpha 0 (a picked colour is held
// as numbers that need not fall on a byte).
inline std::vector<uint8_t> colorToTransparencyReference(const std::vector<uint8_t>& input,
                                                         const std::array<double, 3>& s) {
    std::vector<uint8_t> out(input.size());
    for (std::size_t i = 0; i + 3 < input.size(); i += 4) {
        double a = 0;
        for (std::size_t c = 0; c < 3; ++c) a = std::max(a, std::abs(input[i + c] / 255.0 - s[c]));
        const bool same = a < 0.5 / 255.0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double p = input[i + c] / 255.0;
            const double v = same ? p : std::clamp((p - s[c]) / a + s[c], 0.0, 1.0);
            out[i + c] = uint8_t(std::lround(v * 255.0));
        }
        out[i + 3] = same ? 0 : uint8_t(std::lround(a * input[i + 3]));
    }
    return out;
}
