#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// Brightness/Contrast and Hue/Saturation in doubles on straight colour 0 to 1,
// written from the formulas rather than from the adjustments' code.
namespace tonecolor {

using Rgb = std::array<double, 3>;
constexpr double kPi = 3.14159265358979;

// Brightness and contrast from −100 to 100, as the user sets them.
inline Rgb briCon(Rgb p, double brightness, double contrast, bool linear) {
    const double b = brightness / 100, k = contrast / 100;
    for (double& c : p) {
        if (linear) {
            c = std::clamp((c - 0.5) * (k + 1) + 0.5, 0.0, 1.0) + b;
            continue;
        }
        double c1 = b < 0 ? c + (std::asin(c) / (kPi / 2) - c) * (-2 * b)
                          : c + (1 - std::pow(1 - std::sin(c * kPi / 2), 1.7) - c) * b;
        c1 = std::clamp(c1, 0.0, 1.0);
        const double kk = k >= 0 ? k / 2 : k / 4;
        c = std::clamp(c1 - kk * std::sin(c1 * 2 * kPi) * 0.2, 0.0, 1.0);
    }
    return p;
}

// Hue in turns, saturation and lightness from −1 to 1.
inline Rgb hueSaturation(Rgb p, double hue, double saturation, double lightness) {
    const auto [mn, mx] = std::minmax({p[0], p[1], p[2]});
    const double l = (mx + mn) / 2, delta = mx - mn;
    double h = 0, s = 0;
    if (delta > 0) {
        s = l < 0.5 ? delta / (mx + mn) : delta / (2 - mx - mn);
        // The hue on the colour hexagon, in turns.
        const double sextant = mx == p[0] ? std::fmod((p[1] - p[2]) / delta + 6, 6.0)
                               : mx == p[1] ? (p[2] - p[0]) / delta + 2
                                            : (p[0] - p[1]) / delta + 4;
        h = sextant / 6;
    }
    h = std::fmod(h + hue + 2, 1.0);
    s = saturation < 0 ? s * (saturation + 1) : s + (1 - s) * saturation;
    // HSL back to RGB through the distance of each channel's hue from the pixel's.
    const double chroma = (1 - std::abs(2 * l - 1)) * s;
    Rgb out{};
    for (int c = 0; c < 3; ++c) {
        const double k = std::fmod(12 * h + (c == 0 ? 0 : c == 1 ? 8 : 4), 12.0);
        out[std::size_t(c)] = l - chroma / 2 * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    }
    for (double& c : out) c = lightness < 0 ? c * (lightness + 1) : c + (1 - c) * lightness;
    return out;
}


// Exposure in stops; gamma, multiply and divide as the user sets them.
inline Rgb exposureGamma(Rgb p, double exposure, double gamma, double multiply, double divide) {
    for (double& c : p) c = std::pow(c, 1 / gamma) * std::pow(2.0, exposure) * multiply / divide;
    return p;
}

inline Rgb posterize(Rgb p, int levels) {
    for (double& c : p) c = std::floor(c * (levels - 1) + 0.5) / (levels - 1);
    return p;
}

inline Rgb threshold(Rgb p, int level) {
    const double y = 0.2125 * p[0] + 0.7154 * p[1] + 0.0721 * p[2];
    const double v = y >= level / 255.0 ? 1 : 0;
    return {v, v, v};
}

}  // namespace tonecolor
