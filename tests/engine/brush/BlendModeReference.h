#pragma once

#include "DrawableTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

// The brushes' blend modes worked out in doubles, as their programs define
// them, for the paint and clone tests' references.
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
