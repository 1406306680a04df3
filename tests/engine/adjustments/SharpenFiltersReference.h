#pragma once

#include "tests/engine/graph/GaussianBlurReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// The sharpen, unsharp mask and high pass written out on their own, in
// doubles, over 8-bit straight RGBA pictures whose edges repeat (edge mode
// clamp); results clamped to 0 … 1 and rounded to bytes.
namespace sharpenref {

inline double channel(const PixelAt& source, int x, int y, int c) { return source(x, y)[std::size_t(c)] / 255.0; }

inline uint8_t byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// The 3 × 3 sharpen at operation strength s: centre 1 / (1 − s), each
// neighbour (1 − centre) / 8, a neighbour's colour first pulled towards the
// centre's by its transparency; alpha the centre's.
inline std::vector<uint8_t> sharpen(const PixelAt& source, int w, int h, double s) {
    const double wc = 1 / (1 - s), wn = (1 - wc) / 8;
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto at = [&](int dx, int dy) { return source(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1)); };
            const Pixel p = at(0, 0);
            for (int c = 0; c < 3; ++c) {
                const double centre = p[std::size_t(c)] / 255.0;
                double sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0) continue;
                        const Pixel n = at(dx, dy);
                        sum += centre + (n[std::size_t(c)] / 255.0 - centre) * (n[3] / 255.0);
                    }
                out.push_back(byte(wc * centre + wn * sum));
            }
            out.push_back(p[3]);
        }
    return out;
}

// Each pixel O against its blur B (the Gaussian blur's own reference, kept
// unrounded as the second pass hands it on) by
// `combine(O, B)` on straight colour in 0 … 1.
template <class Combine>
std::vector<uint8_t> againstBlur(const PixelAt& source, int w, int h, float radius, Combine combine) {
    const auto blurred = blurReferenceUnrounded(source, w, h, radius);
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::array<double, 4> o{}, b{};
            for (int c = 0; c < 4; ++c) {
                o[std::size_t(c)] = channel(source, x, y, c);
                b[std::size_t(c)] = blurred[std::size_t(y) * std::size_t(w) + std::size_t(x)][std::size_t(c)];
            }
            const std::array<double, 4> r = combine(o, b);
            for (double v : r) out.push_back(byte(v));
        }
    return out;
}

// Every channel pushed from the blur by `amount` times its difference beyond
// threshold / 255, rescaled to what lies above the threshold.
inline std::vector<uint8_t> unsharpMask(const PixelAt& source, int w, int h, float radius, double amount, int threshold) {
    const double t = threshold / 255.0;
    return againstBlur(source, w, h, radius, [&](const std::array<double, 4>& o, const std::array<double, 4>& b) {
        std::array<double, 4> r{};
        for (std::size_t c = 0; c < 4; ++c) {
            const double d = o[c] - b[c];
            const double f = std::abs(d) > t && t < 1 ? std::copysign((std::abs(d) - t) / (1 - t), d) : 0.0;
            r[c] = o[c] + f * amount;
        }
        return r;
    });
}

// The colour's difference from the blur times `amount` about 0.5, alpha kept.
inline std::vector<uint8_t> highPass(const PixelAt& source, int w, int h, float radius, double amount) {
    return againstBlur(source, w, h, radius, [&](const std::array<double, 4>& o, const std::array<double, 4>& b) {
        return std::array<double, 4>{(o[0] - b[0]) * amount + 0.5, (o[1] - b[1]) * amount + 0.5,
                                     (o[2] - b[2]) * amount + 0.5, o[3]};
    });
}

}  // namespace sharpenref
