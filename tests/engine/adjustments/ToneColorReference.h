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

// Shadows and highlights from -100 to 100: the dark tones moved first, then the
// light tones of that result.
inline Rgb shadowsHighlights(Rgb p, double shadows, double highlights) {
    const auto w = [](double v) {
        const double u = 0.75 * v, s = std::sin(u * 2 * 3.14159);
        return u < 0.25 ? s : 0.5 + 0.5 * s;
    };
    for (double& c : p) {
        const double c1 = std::clamp(c + 0.15 * shadows / 100 * w(1 - (1 - c) * (1 - c)), 0.0, 1.0);
        c = std::clamp(c1 + 0.15 * highlights / 100 * w(c1 * c1), 0.0, 1.0);
    }
    return p;
}

// Colour balance: the shadows, midtones and highlights values (−100 to 100) of
// each channel (red: cyan–red, green: magenta–green, blue: yellow–blue).
struct Balance {
    Rgb shadows{}, midtones{}, highlights{};
};

inline Rgb colorBalance(Rgb p, const Balance& b, bool preserveLuminosity) {
    constexpr double pi = 3.14159;  // the program's constant
    const auto bell = [](double x) {
        const double y = 0.75 * x, s = std::sin(2 * pi * y);
        return y < 0.25 ? s : 0.5 + 0.5 * s;
    };
    Rgb c = p;
    for (std::size_t i = 0; i < 3; ++i) {
        double v = c[i];
        v = std::clamp(v + 0.25 * b.shadows[i] / 100 * bell(1 - std::pow(1 - v, 1.5)), 0.0, 1.0);
        v = std::clamp(v + 0.25 * b.midtones[i] / 100 * std::sin(pi * v), 0.0, 1.0);
        v = std::clamp(v + 0.25 * b.highlights[i] / 100 * bell(std::pow(v, 1.5)), 0.0, 1.0);
        c[i] = v;
    }
    const auto lum = [](const Rgb& q) { return 0.2125 * q[0] + 0.7154 * q[1] + 0.0721 * q[2]; };
    if (preserveLuminosity && lum(c) > 0.0001) {
        const double scale = lum(p) / lum(c);
        for (double& x : c) x *= scale;
        const double m = std::max({c[0], c[1], c[2]});
        if (m > 1)
            for (double& x : c) x /= m;
    }
    return c;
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


inline double luminance(const Rgb& p) { return 0.2125 * p[0] + 0.7154 * p[1] + 0.0721 * p[2]; }

// Vibrance from −100 to 100.
inline Rgb vibrance(Rgb p, double value) {
    const double v = value / 100, l0 = luminance(p);
    const auto [mn, mx] = std::minmax({p[0], p[1], p[2]});
    double m;
    if (v <= 0) {
        const double s = mx > 0 ? (mx - mn) / mx : 0;
        m = 0.2 + 0.8 * (v + 1) - 0.09 * std::sin(2 * 3.14159 * s);
    } else {
        const double rg = p[1] > 0.001 ? p[0] / p[1] : 10, gb = p[2] > 0.001 ? p[1] / p[2] : 10;
        const double d = std::clamp(std::max(std::abs(rg - 1.25), std::abs(gb - 4.0 / 3.0)), 0.0, 1.0);
        m = 1 + 0.6 * v * (0.25 + 0.75 * d);
    }
    Rgb c{};
    for (std::size_t i = 0; i < 3; ++i) c[i] = l0 + (p[i] - l0) * m;
    const double v1 = std::max({c[0], c[1], c[2]});
    if (v1 > 0.0001)
        for (double& x : c) x = std::min(x * mx / v1, 1.0);
    return c;
}

// Temperature and tint from −100 to 100.
inline Rgb temperatureTint(Rgb p, double temperature, double tint, bool preserveLuminosity) {
    const double t = 0.3 * temperature / 100, n = 0.3 * tint / 100;
    Rgb c{std::min(1.0, std::min(1.0, p[0] * (1 + t)) * (1 - n)), std::min(1.0, p[1] * (1 + n)),
          std::min(1.0, std::min(1.0, p[2] * (1 - t)) * (1 - n))};
    if (preserveLuminosity && luminance(c) > 0.0001) {
        const double scale = luminance(p) / luminance(c);
        for (double& x : c) x *= scale;
        const double m = std::max({c[0], c[1], c[2]});
        if (m > 1)
            for (double& x : c) x /= m;
    }
    return c;
}


// Black and white by method (1 luminosity … 5 max) with the six hue-family
// weights (−100 to 100: red, yellow, green, cyan, blue, magenta), untinted.
inline Rgb blackAndWhite(Rgb p, int method, const std::array<double, 6>& weights) {
    const auto [mn, mx] = std::minmax({p[0], p[1], p[2]});
    double g = method == 2 ? (mx + mn) / 2 : method == 3 ? (p[0] + p[1] + p[2]) / 3 : method == 4 ? mn
               : method == 5 ? mx : luminance(p);
    const double chroma = mx - mn;
    double h = 0;
    if (chroma > 0) {
        const double sextant = mx == p[0] ? std::fmod((p[1] - p[2]) / chroma + 6, 6.0)
                               : mx == p[1] ? (p[2] - p[0]) / chroma + 2
                                            : (p[0] - p[1]) / chroma + 4;
        h = sextant / 6;
    }
    for (int f = 0; f < 6; ++f) {
        double distance = std::abs(h - f / 6.0);
        distance = std::min(distance, 1 - distance);
        g *= 1 + std::max(0.0, 1.0 / 6 - distance) * 24 * weights[std::size_t(f)] / 100 * chroma;
    }
    return {g, g, g};
}


// The tint colour given the luminosity (0.3, 0.59, 0.11 weights) of the grey g,
// brought back into range keeping it.
inline Rgb tinted(double g, const Rgb& tint) {
    const auto lum = [](const Rgb& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; };
    Rgb c{};
    for (std::size_t i = 0; i < 3; ++i) c[i] = tint[i] + g - lum(tint);
    const double l = lum(c);
    const auto [n, x] = std::minmax({c[0], c[1], c[2]});
    if (n < 0 && std::abs(l - n) > 0.0001)
        for (double& v : c) v = l + (v - l) * l / (l - n);
    if (x > 1 && std::abs(x - l) > 0.0001)
        for (double& v : c) v = l + (v - l) * (1 - l) / (x - l);
    for (double& v : c) v = std::clamp(v, 0.0, 1.0);
    return c;
}

}  // namespace tonecolor
