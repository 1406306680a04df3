#pragma once

// Distortions written out plainly, pixel by pixel in doubles, to check the
// filters against: every output pixel samples the picture at the place an
// inverse mapping gives, bilinearly in premultiplied alpha.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace distortref {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // RGBA, rows tightly packed
};

using Place = std::array<double, 2>;
// Where the pixel centred at the document place samples; none: the pixel stays.
using InverseMapping = std::function<std::optional<Place>(double x, double y)>;

enum class Edge { Transparent = 1, Clamp = 2, Repeat = 3, Black = 4 };

inline std::array<double, 4> pixel(const Picture& p, int x, int y, Edge edge) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
        switch (edge) {
        case Edge::Transparent: return {0, 0, 0, 0};
        case Edge::Black: return {0, 0, 0, 255};
        case Edge::Clamp:
            x = std::clamp(x, 0, p.width - 1);
            y = std::clamp(y, 0, p.height - 1);
            break;
        case Edge::Repeat:
            x = ((x % p.width) + p.width) % p.width;
            y = ((y % p.height) + p.height) % p.height;
            break;
        }
    }
    const uint8_t* b = p.bytes.data() + (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
    return {double(b[0]), double(b[1]), double(b[2]), double(b[3])};
}

// The picture read at a continuous place (pixel centres at halves).
inline std::array<uint8_t, 4> bilinear(const Picture& p, double sx, double sy, Edge edge) {
    const double qx = sx - 0.5, qy = sy - 0.5;
    const double fx = std::floor(qx), fy = std::floor(qy);
    const double dx = qx - fx, dy = qy - fy;
    double sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double w = (i ? dx : 1 - dx) * (j ? dy : 1 - dy);
            const auto c = pixel(p, int(fx) + i, int(fy) + j, edge);
            for (int k = 0; k < 3; ++k) sum[k] += w * c[3] * c[k];
            sum[3] += w * c[3];
        }
    if (sum[3] <= 0) return {0, 0, 0, 0};
    std::array<uint8_t, 4> out{};
    for (int k = 0; k < 3; ++k) out[k] = uint8_t(std::lround(std::clamp(sum[k] / sum[3], 0.0, 255.0)));
    out[3] = uint8_t(std::lround(std::clamp(sum[3], 0.0, 255.0)));
    return out;
}

inline std::vector<uint8_t> mapped(const Picture& p, const InverseMapping& inverse, Edge edge) {
    std::vector<uint8_t> out(p.bytes.size());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::size_t at = (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
            const auto from = inverse(x + 0.5, y + 0.5);
            if (!from) {
                std::copy_n(p.bytes.begin() + std::ptrdiff_t(at), 4, out.begin() + std::ptrdiff_t(at));
                continue;
            }
            const auto c = bilinear(p, (*from)[0], (*from)[1], edge);
            std::copy(c.begin(), c.end(), out.begin() + std::ptrdiff_t(at));
        }
    return out;
}

// The elliptical area about a centre, half-axes (ax, ay).
struct Area {
    double cx, cy, ax, ay;
};

// Turned by angle · (1 − r)² clockwise on screen, r the distance in half-axes.
inline InverseMapping twirl(Area a, double angle) {
    return [=](double x, double y) -> std::optional<Place> {
        const std::complex<double> n((x - a.cx) / a.ax, (y - a.cy) / a.ay);
        const double r = std::abs(n);
        if (r > 1) return std::nullopt;
        const std::complex<double> turned = n * std::polar(1.0, -angle * (1 - r) * (1 - r));
        return Place{a.cx + turned.real() * a.ax, a.cy + turned.imag() * a.ay};
    };
}

// The distance r < 1 in half-axes read from r · sin(π r / 2)^−e, e the amount (doubled below 0).
inline InverseMapping pinch(Area a, double amount) {
    const double e = amount < 0 ? 2 * amount : amount;
    return [=](double x, double y) -> std::optional<Place> {
        const double nx = (x - a.cx) / a.ax, ny = (y - a.cy) / a.ay;
        const double r = std::hypot(nx, ny);
        if (r >= 1) return std::nullopt;
        if (r == 0) return Place{a.cx, a.cy};
        const double f = std::pow(std::sin(M_PI / 2 * r), -e);
        return Place{a.cx + nx * f * a.ax, a.cy + ny * f * a.ay};
    };
}

// Rings turned by angle · sin(2π · count · r) · (1 − r)², r < 1 the distance in half-axes.
inline InverseMapping circleWaves(Area a, double angle, double count) {
    return [=](double x, double y) -> std::optional<Place> {
        const std::complex<double> n((x - a.cx) / a.ax, (y - a.cy) / a.ay);
        const double r = std::abs(n);
        if (r >= 1) return std::nullopt;
        const std::complex<double> turned = n * std::polar(1.0, -angle * std::sin(2 * M_PI * count * r) * (1 - r) * (1 - r));
        return Place{a.cx + turned.real() * a.ax, a.cy + turned.imag() * a.ay};
    };
}

// To polar (toPolar) or back over a w × h picture: the angle about the centre
// along the width, twice the radius (heights scaled to widths) along the height.
inline InverseMapping polar(int w, int h, bool toPolar) {
    const double cx = w / 2.0, cy = h / 2.0, aspect = cx / cy;
    return [=](double px, double py) -> std::optional<Place> {
        const double x = std::floor(px), y = std::floor(py);
        if (toPolar) {
            const std::complex<double> v((cy - (y + 0.5)), (cx - (x + 0.5)) / aspect);  // (up, left)
            double angle = std::arg(v);
            if (angle < 0) angle += 2 * M_PI;
            return Place{angle / (2 * M_PI) * w, std::abs(v) * 2};
        }
        const std::complex<double> v = std::polar(y / 2, 2 * M_PI * x / w + M_PI);
        return Place{cx + aspect * v.imag(), cy + v.real()};
    };
}

}  // namespace distortref
