#pragma once

#include "tests/engine/adjustments/BlurFiltersReference.h"
#include "tests/engine/graph/GaussianBlurReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Edge detection, emboss and bump written out on their own, in doubles, over
// 8-bit straight RGBA pictures whose edges repeat (edge mode clamp).
namespace edgeref {

inline double luminance(double r, double g, double b) { return 0.2125 * r + 0.7154 * g + 0.0721 * b; }

inline uint8_t byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

struct EdgeSettings {
    float blurRadius = 0;
    double amount = 1;
    int threshold = 0;
    bool color = false, black = false;
};

// The blur (skipped at radius 0), then the strongest luminance difference
// between opposite neighbours, times 5 · amount, softly cut below the
// threshold and raised to 1 + 4 · threshold / 100.
// The blur runs over the picture continued by its edges as far as the
// gradient reads, as each tile's input is.
inline std::vector<uint8_t> edges(const blurref::Picture& p, const EdgeSettings& s) {
    const int m = 1 + (s.blurRadius > 0 ? int(std::ceil(s.blurRadius + 1)) - 1 : 0);
    blurref::Picture padded{p.width + 2 * m, p.height + 2 * m, {}};
    for (int y = 0; y < padded.height; ++y)
        for (int x = 0; x < padded.width; ++x) {
            const uint8_t* q = p.at(x - m, y - m);
            padded.bytes.insert(padded.bytes.end(), q, q + 4);
        }
    blurref::Picture blurred = padded;
    if (s.blurRadius > 0)
        blurred.bytes = blurReference([&](int x, int y) { const uint8_t* q = padded.at(x, y); return Pixel{q[0], q[1], q[2], q[3]}; },
                                      padded.width, padded.height, s.blurRadius);
    const double tn = s.threshold / 100.0, gmin = (1 + 4 * tn) / 255;
    std::vector<uint8_t> out;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto l = [&](int dx, int dy) {
                const uint8_t* q = blurred.at(x + m + dx, y + m + dy);
                return luminance(q[0] / 255.0, q[1] / 255.0, q[2] / 255.0);
            };
            double g = std::max({std::abs(l(-1, 0) - l(1, 0)), std::abs(l(0, -1) - l(0, 1)),
                                 std::abs(l(-1, -1) - l(1, 1)), std::abs(l(1, -1) - l(-1, 1))});
            g = g * s.amount * 5;
            g = g * (g - gmin) / (1 - gmin);
            g = std::pow(std::clamp(g, 0.0, 1.0), 1 + 4 * tn);
            const uint8_t* c = blurred.at(x + m, y + m);
            for (int k = 0; k < 3; ++k) {
                const double v = c[k] / 255.0;
                out.push_back(byte(s.color ? (s.black ? g * v : 1 - g * (1 - v)) : (s.black ? g : 1 - g)));
            }
            out.push_back(c[3]);
        }
    return out;
}

// The straight colour bilinear at a place in pixels (premultiplied, divided by
// the alpha).
inline std::array<double, 4> sample(const blurref::Picture& p, double x, double y) {
    const blurref::Sum s = p.interpolated(x, y);
    if (s[3] <= 0) return {0, 0, 0, 0};
    return {s[0] / s[3], s[1] / s[3], s[2] / s[3], s[3]};
}

// Each pixel with its samples p1 at its centre minus v and p2 at its centre
// plus v, v = (−cos angle, sin angle) · height / 2, through `combine(pixel, p1, p2)`.
template <class Combine>
std::vector<uint8_t> relief(const blurref::Picture& p, double angle, int height, Combine combine) {
    const double vx = -std::cos(angle) * height * 0.5, vy = std::sin(angle) * height * 0.5;
    std::vector<uint8_t> out;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* q = p.at(x, y);
            const std::array<double, 4> pixel{q[0] / 255.0, q[1] / 255.0, q[2] / 255.0, q[3] / 255.0};
            const auto p1 = sample(p, x + 0.5 - vx, y + 0.5 - vy), p2 = sample(p, x + 0.5 + vx, y + 0.5 + vy);
            for (double v : combine(pixel, p1, p2)) out.push_back(byte(v));
        }
    return out;
}

inline std::vector<uint8_t> emboss(const blurref::Picture& p, double angle, int height, double amount, bool color) {
    return relief(p, angle, height, [&](const auto& pixel, const auto& p1, const auto& p2) {
        std::array<double, 4> r{0, 0, 0, pixel[3]};
        for (std::size_t k = 0; k < 3; ++k) {
            const double a = color ? p1[k] : luminance(p1[0], p1[1], p1[2]);
            const double b = color ? p2[k] : luminance(p2[0], p2[1], p2[2]);
            r[k] = (a - b) * amount + 0.5;
        }
        return r;
    });
}

inline std::vector<uint8_t> bumpmap(const blurref::Picture& p, double angle, int height, double amount) {
    return relief(p, angle, height, [&](const auto& pixel, const auto& p1, const auto& p2) {
        const double d = (luminance(p1[0], p1[1], p1[2]) - luminance(p2[0], p2[1], p2[2])) * amount;
        return std::array<double, 4>{pixel[0] + d, pixel[1] + d, pixel[2] + d, pixel[3]};
    });
}

}  // namespace edgeref
