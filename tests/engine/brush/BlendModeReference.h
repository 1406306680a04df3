#pragma once

#include "DrawableTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

// The brushes' blend modes and the tonal tools' changes worked out in doubles,
// as their programs define them, for the paint, clone and tools tests' references.
namespace blendmodes {

inline double luminosity(const Straight& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
inline double saturation(const Straight& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// The colour moved to the luminosity, then clipped into 0…1 about its luminosity.
inline Straight withLuminosity(Straight c, double l) {
    const double d = l - luminosity(c);
    for (std::size_t i = 0; i < 3; ++i) c[i] += d;
    const double m = luminosity(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    if (n < 0 && m > n)
        for (std::size_t i = 0; i < 3; ++i) c[i] = m + (c[i] - m) * m / (m - n);
    if (x > 1 && x > m)
        for (std::size_t i = 0; i < 3; ++i) c[i] = m + (c[i] - m) * (1 - m) / (x - m);
    for (std::size_t i = 0; i < 3; ++i) c[i] = std::clamp(c[i], 0.0, 1.0);
    return c;
}

// What each blend mode (3 to 27) makes of bottom b and top t; Normal (and
// Dissolve, which draws the top as it is) the top.
inline Straight blendedColour(int mode, const Straight& b, const Straight& t) {
    Straight B = t;
    switch (mode) {
    case 7: return luminosity(b) < luminosity(t) ? b : t;
    case 12: return luminosity(b) > luminosity(t) ? b : t;
    case 24: {
        Straight s = t;
        const double st = saturation(t);
        if (st > 0) {
            const double p = std::sqrt(luminosity(t));
            for (std::size_t i = 0; i < 3; ++i) s[i] = p + (t[i] - p) * std::min(saturation(b) / st, 1.0);
        }
        return withLuminosity(s, luminosity(b));
    }
    case 25:
        for (std::size_t i = 0; i < 3; ++i) B[i] = luminosity(b) + (b[i] - luminosity(b)) * 5 * saturation(t);
        return B;
    case 26: return withLuminosity(t, luminosity(b));
    case 27: return withLuminosity(b, luminosity(t));
    default: break;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const double x = b[i], y = t[i];
        const double multiply = 2 * x * y, screen = 1 - 2 * (1 - x) * (1 - y);
        double v = y;
        switch (mode) {
        case 3: v = std::min(x, y); break;
        case 4: v = x * y; break;
        case 5: v = x >= 1 ? 1 : y <= 0 ? 0 : std::max(0.0, 1 - (1 - x) / y); break;
        case 6: v = std::max(0.0, x + y - 1); break;
        case 8: v = std::max(x, y); break;
        case 9: v = x + y - x * y; break;
        case 10: v = x <= 0 ? 0 : y >= 1 ? 1 : std::min(1.0, x / (1 - y)); break;
        case 11: v = std::min(1.0, x + y); break;
        case 13: v = x >= 0.5 ? screen : multiply; break;
        case 14: v = y >= 0.5 ? std::sqrt(x) * (2 * y - 1) + 2 * x * (1 - y) : 2 * x * y + x * x * (1 - 2 * y); break;
        case 15: v = y >= 0.5 ? screen : multiply; break;
        case 16:
            v = y < 0.5 ? (y <= 0 ? 0 : 1 - (1 - x) / (2 * y)) : (y >= 1 ? 1 : x / (2 * (1 - y)));
            v = std::clamp(v, 0.0, 1.0);
            break;
        case 17: v = y >= 0.5 ? std::min(x + 2 * y - 1, 1.0) : std::max(x + 2 * y - 1, 0.0); break;
        case 18: v = y >= 0.5 ? std::max(x, 2 * y - 1) : std::min(x, 2 * y); break;
        case 19: v = std::clamp((x + 0.8 * (y - 1)) / 0.2, 0.0, 1.0); break;
        case 20: v = std::abs(x - y); break;
        case 21: v = x + y - 2 * x * y; break;
        case 22: v = std::max(0.0, x - y); break;
        case 23: v = x <= 0 ? 0 : y <= 0 ? 1 : std::min(1.0, x / y); break;
        default: break;
        }
        B[i] = v;
    }
    return B;
}

// The top's colour laid over the bottom b at coverage k in the mode (1 to 27):
// the mode's colour, mixed with the top's by the bottom's alpha, drawn over.
// Dissolve is drawn as Normal at the coverage given.
inline Straight blendedOver(int mode, const Straight& b, const Straight& top, double k) {
    Straight colour = top;
    if (mode != 2) {
        const Straight B = blendedColour(mode, b, top);
        for (std::size_t c = 0; c < 3; ++c) colour[c] = top[c] + (B[c] - top[c]) * b[3];
    }
    const double a = b[3] + (1 - b[3]) * k;
    Straight p{0, 0, 0, a};
    for (std::size_t c = 0; c < 3; ++c) p[c] = b[c] + (colour[c] - b[c]) * (a > 0 ? k / a : 0.0);
    return p;
}

// The layer under the blend modes: every level of each channel somewhere, on
// stripes of alpha 1, 0.6, 0.3 and 0 (the formulas' branches on the bottom's
// colour, and its alpha mixing the top's colour back in).
inline Straight layerAt(int x, int y) {
    static constexpr double alphas[] = {1.0, 1.0, 0.6, 0.3, 0.0};
    return {((x * 7 + y) % 256) / 255.0, ((y * 5) % 256) / 255.0, ((x * 3 + y * 2) % 256) / 255.0,
            alphas[(x / 6) % 5]};
}

// The tone curves the tonal tools weigh their change with.
inline double sinusLow(double v) {
    const double a = 2.0 * 3.14159 * v;
    if (v < 0.25) return std::sin(a);
    if (v < 0.75) return 0.5 + 0.5 * std::sin(a);
    return 0.0;
}
inline double sinusMid(double v) { return 0.5 + 0.5 * std::sin(2.0 * 3.14159 * (v - 0.25)); }
inline double sinusHigh(double v) { return sinusLow(1.0 - v); }
inline double linearHigh(double v) { return v < 0.3 ? 0.0 : (v - 0.3) / 0.7; }
inline double maxOf(const Straight& c) { return std::max({c[0], c[1], c[2]}); }

// A pixel fully covered by a dodge (modes 1 to 4) or burn (5 to 8) stroke,
// not yet clamped: a stroke of partial coverage moves the pixel towards it
// that far, and only the result is clamped into 0…1 (as toBytes does).
inline Straight dodgedOrBurnt(const Straight& b, int mode) {
    std::function<double(double)> weight = [](double) { return 1.0; };
    double m = 0.1, p = 1.0;
    switch (mode) {
    case 1: weight = sinusLow, m = 0.10; break;
    case 2: weight = sinusMid, m = 0.16, p = 1.5; break;
    case 3: weight = sinusHigh, m = 0.20; break;
    case 5: weight = sinusLow, m = -0.07; break;
    case 6: weight = sinusMid, m = -0.1, p = 1.5; break;
    case 7: weight = linearHigh, m = -0.15; break;
    case 8: m = -0.1; break;
    default: break;
    }
    const double d = std::max({weight(b[0]), weight(b[1]), weight(b[2])});
    const double shift = std::pow(std::max(d, 0.0), p) * 5.0 * m;
    const double brightest = maxOf(b);
    const double target = std::max({b[0] + shift, b[1] + shift, b[2] + shift});
    Straight out = b;
    for (int c = 0; c < 3; ++c) out[c] = b[c] * target / brightest;
    return out;
}

// A pixel fully covered by a sponge stroke of mode 1 (desaturate) or 2 (saturate).
inline Straight sponged(const Straight& b, int mode) {
    const double l = 0.3 * b[0] + 0.59 * b[1] + 0.11 * b[2];
    double m = mode == 1 ? 0.5 : 1.7;
    if (mode == 2) {
        for (int c = 0; c < 3; ++c) {
            if (b[c] < l) m = std::min(m, l / (l - b[c]));
            if (b[c] > l) m = std::min(m, (l - 1.0) / (l - b[c]));
        }
        m = std::max(1.0, m);
    }
    Straight out = b;
    for (int c = 0; c < 3; ++c) out[c] = l + (b[c] - l) * m;
    return out;
}

inline std::string modeName(int mode) {
    static const char* const names[] = {"Dissolve",   "Darken",      "Multiply",    "ColorBurn",     "LinearBurn",
                                        "DarkerColor", "Lighten",    "Screen",      "ColorDodge",    "LinearDodge",
                                        "LighterColor", "Overlay",   "SoftLight",   "HardLight",     "VividLight",
                                        "LinearLight", "PinLight",   "HardMix",     "Difference",    "Exclusion",
                                        "Subtract",    "Divide",     "Hue",         "Saturation",    "Color",
                                        "Luminosity"};
    return names[mode - 2];
}

// How a Dissolve merge came out against the pictures of its pixels all kept
// (`kept`) and all drawn whole (`drawn`), given each pixel's coverage.
struct Dissolved {
    // Pixels near neither picture (within the tolerance of premultiplied bytes).
    int neither = 0;
    // Pixels drawn, and as many as the coverage says on average (the program
    // draws a coverage from 0.98 up whole).
    int drawn = 0;
    double expected = 0;
};

template <class Near>
Dissolved dissolvedAgainst(const std::vector<uint8_t>& merged, const std::vector<uint8_t>& kept,
                           const std::vector<uint8_t>& drawn, const std::vector<double>& coverage, Near near) {
    Dissolved made;
    const auto pixel = [](const std::vector<uint8_t>& of, std::size_t i) {
        return std::vector<uint8_t>(of.begin() + std::ptrdiff_t(i), of.begin() + std::ptrdiff_t(i) + 4);
    };
    for (std::size_t i = 0; i + 3 < merged.size() && i / 4 < coverage.size(); i += 4) {
        const double k = coverage[i / 4];
        made.expected += k >= 0.98 ? 1.0 : k;
        const bool isKept = near(pixel(merged, i), pixel(kept, i)), isDrawn = near(pixel(merged, i), pixel(drawn, i));
        made.drawn += k > 0 && isDrawn && !isKept;
        made.neither += !isKept && !isDrawn;
    }
    return made;
}

}  // namespace blendmodes
