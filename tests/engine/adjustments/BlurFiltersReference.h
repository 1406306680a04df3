/*
 * Works out six blurs in a slow, direct way, as expected results to hold a filter's output
 * against. Except for the surface blur, each gives eachPixel a function that returns one pixel's
 * premultiplied sum, and write turns that sum into straight bytes. The surface blur writes its own
 * bytes, because its colour and its alpha have separate weights. Motion and zoom share streak and
 * differ only in direction and length, while radial samples along an arc. Nothing is kept between
 * calls and the source picture is only read.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// The blurs written out on their own, in doubles, over 8-bit straight RGBA
// pictures whose pixels beyond the edges repeat the edge ones: every sum is
// taken premultiplied and divided by its alpha at the end.
namespace blurref {

using Sum = std::array<double, 4>;

// The bytes are rows from the top without padding, 4 per pixel, so there must be width * height *
// 4 of them. Both sides must be at least 1, or the clamping in at() has no valid range.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;

    const uint8_t* at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        // In a picture 4 wide, pixel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24.
        return bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
    Sum premultiplied(int x, int y) const {
        const uint8_t* p = at(x, y);
        const double a = p[3] / 255.0;
        return {p[0] / 255.0 * a, p[1] / 255.0 * a, p[2] / 255.0 * a, a};
    }
    // Bilinear between the pixel centres around a place in pixels.
    Sum interpolated(double px, double py) const {
        // Pixel centres lie at halves: px = 2.5 gives qx = 2, exactly pixel 2, and px = 3 gives qx
        // = 2.5, half of pixel 2 and half of pixel 3.
        const double qx = px - 0.5, qy = py - 0.5;
        // Floor, not a plain cast: px = 0.25 gives qx = -0.25, so bx = -1 and dx = 0.75. A cast
        // would give 0 and a negative fraction.
        const int bx = int(std::floor(qx)), by = int(std::floor(qy));
        const double dx = qx - bx, dy = qy - by;
        Sum s{};
        const Sum p1 = premultiplied(bx, by), p2 = premultiplied(bx + 1, by);
        const Sum p3 = premultiplied(bx, by + 1), p4 = premultiplied(bx + 1, by + 1);
        for (std::size_t c = 0; c < 4; ++c)
            s[c] = (1 - dy) * (p1[c] + dx * (p2[c] - p1[c])) + dy * (p3[c] + dx * (p4[c] - p3[c]));
        return s;
    }
};

// Alpha takes the same weight as the colours, so dividing by it at the end gives the right mean
// colour.
inline void add(Sum& to, const Sum& s, double weight) {
    for (std::size_t c = 0; c < 4; ++c) to[c] += s[c] * weight;
}

// A sum without alpha has no colour to recover, so it becomes four zeros instead of a division by
// zero.
inline void write(std::vector<uint8_t>& out, const Sum& s) {
    if (s[3] <= 0) {
        out.insert(out.end(), {0, 0, 0, 0});
        return;
    }
    for (std::size_t c = 0; c < 3; ++c) out.push_back(uint8_t(std::lround(std::clamp(s[c] / s[3], 0.0, 1.0) * 255)));
    out.push_back(uint8_t(std::lround(std::clamp(s[3], 0.0, 1.0) * 255)));
}

// Only the size is taken from the picture here; what is sampled is up to the function. The output
// is in the same row order, so it can serve as the bytes of a new Picture.
inline std::vector<uint8_t> eachPixel(const Picture& p, const std::function<Sum(int x, int y)>& pixel) {
    std::vector<uint8_t> out;
    out.reserve(p.bytes.size());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) write(out, pixel(x, y));
    return out;
}

// The 3 × 3 blur: 1/4 the pixel, 1/8 each side, 1/16 each corner.
inline std::vector<uint8_t> oneStep(const Picture& p) {
    return eachPixel(p, [&](int x, int y) {
        // The shift doubles the divisor for each step away from the centre. The weights add up to
        // 1/4 + 4/8 + 4/16 = 1, so nothing is divided afterwards.
        Sum s{};
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) add(s, p.premultiplied(x + i, y + j), 0.25 / double(1 << (std::abs(i) + std::abs(j))));
        return s;
    });
}

// The box of 2ρ + 1: along x into an 8-bit picture, then along y.
inline std::vector<uint8_t> box(const Picture& p, double rho) {
    // A fractional radius gives the outermost pair a part weight: rho = 1.5 gives k = 2 with
    // weights 1 and 0.5, in all 1 + 2 * 1.5 = 4, the divisor 2 * rho + 1. With rho = 0 the pixel
    // is kept.
    const int k = int(std::ceil(rho));
    const auto pass = [&](const Picture& in, int ax, int ay) {
        return eachPixel(in, [&](int x, int y) {
            Sum s = in.premultiplied(x, y);
            for (int i = 1; i <= k; ++i) {
                const double w = i == k ? rho - (k - 1) : 1.0;
                add(s, in.premultiplied(x - i * ax, y - i * ay), w);
                add(s, in.premultiplied(x + i * ax, y + i * ay), w);
            }
            for (double& c : s) c /= 2 * rho + 1;
            return s;
        });
    };
    // The first pass is rounded to bytes before the second reads it. Keeping doubles between the
    // passes, or swapping the axes, could change the last digit of the result.
    const Picture across{p.width, p.height, pass(p, 1, 0)};
    return pass(across, 0, 1);
}

// The surface blur over offsets −ρ, −ρ + step, … ≤ ρ; where no sample lies within
// the threshold the pixel's own colour (or alpha).
inline std::vector<uint8_t> surface(const Picture& p, int rho, int threshold, int step) {
    const double t = threshold / 255.0;
    std::vector<uint8_t> out;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c0 = p.at(x, y);
            Sum colour{};
            double colourWeights = 0, alpha = 0, alphaWeights = 0;
            // The step must be at least 1 or the loops do not end. The pixel itself may be passed
            // over: rho = 3 with step 2 visits -3, -1, 1 and 3.
            for (int j = -rho; j <= rho; j += step)
                for (int i = -rho; i <= rho; i += step) {
                    const uint8_t* q = p.at(x + i, y + j);
                    double d = 0;
                    for (int c = 0; c < 3; ++c) d += std::pow((q[c] - c0[c]) / 255.0, 2);
                    // The root mean square difference of the three channels, so black against
                    // white is 1. With threshold 51, t is 0.2, and a grey 10 levels away weighs
                    // 0.2 - 10/255, about 0.16.
                    const double wc = std::max(t - std::sqrt(d) / std::sqrt(3.0), 0.0);
                    const double wa = std::max(t - std::abs(q[3] - c0[3]) / 255.0, 0.0);
                    // The alpha gathered in `colour` serves only to undo the premultiplying; the
                    // alpha written out comes from the separate sum with its own weights.
                    add(colour, p.premultiplied(x + i, y + j), wc);
                    colourWeights += wc;
                    alpha += q[3] / 255.0 * wa;
                    alphaWeights += wa;
                }
            const double a = alphaWeights > 0 ? alpha / alphaWeights : c0[3] / 255.0;
            for (int c = 0; c < 3; ++c) {
                // If samples were weighted but all of them are transparent, the colour is 0; if
                // none was weighted, the pixel keeps its own.
                const double v = colourWeights > 0 ? (colour[3] > 0 ? colour[std::size_t(c)] / colour[3] : 0.0)
                                                   : c0[c] / 255.0;
                out.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
            }
            out.push_back(uint8_t(std::lround(a * 255)));
        }
    return out;
}

// The pixel, then pairs of samples at 1, 2, … (below n + 1) along ±direction
// from the pixel's centre, the last pair weighted by what is left of n, over 2n + 1.
inline Sum streak(const Picture& p, int x, int y, double ux, double uy, double n,
                  const std::function<Sum(double px, double py)>& sample) {
    Sum s = p.premultiplied(x, y);
    const double cx = x + 0.5, cy = y + 0.5;
    // For n = 2.5 the pairs 1 and 2 count fully and pair 3 by 1 - 0.5 = 0.5, in all 1 + 2 * 2.5 =
    // 6 = 2n + 1. For n = 2 the loop ends after pair 2, and for n = 0 only the pixel is left.
    for (int i = 1; i < n + 1; ++i) {
        const double w = i > n ? 1.0 - (i - n) : 1.0;
        add(s, sample(cx + i * ux, cy + i * uy), w);
        add(s, sample(cx - i * ux, cy - i * uy), w);
    }
    for (double& c : s) c /= 2 * n + 1;
    return s;
}

// Angle 0 gives the direction (0, 1), along y, and a quarter turn gives (-1, 0), along x. Half of
// rho goes to each side.
inline std::vector<uint8_t> motion(const Picture& p, double rho, double angle) {
    const auto sample = [&](double px, double py) { return p.interpolated(px, py); };
    return eachPixel(p, [&](int x, int y) { return streak(p, x, y, std::sin(-angle), std::cos(-angle), rho / 2, sample); });
}

inline std::vector<uint8_t> zoom(const Picture& p, double rho, double cx, double cy) {
    const auto sample = [&](double px, double py) { return p.interpolated(px, py); };
    const double longer = std::max(p.width, p.height);
    return eachPixel(p, [&](int x, int y) {
        const double vx = x + 0.5 - cx, vy = y + 0.5 - cy;
        const double d = std::hypot(vx, vy);
        // The reach grows with the distance from the centre: with a longer side of 200 and rho =
        // 40, a pixel 50 away gets n = 10. At the centre itself there is no direction to divide
        // out, so the pixel is returned.
        return d > 0 ? streak(p, x, y, vx / d, vy / d, d / longer * rho, sample) : p.premultiplied(x, y);
    });
}

inline std::vector<uint8_t> radial(const Picture& p, double angle, double cx, double cy) {
    return eachPixel(p, [&](int x, int y) {
        const double vx = x + 0.5 - cx, vy = y + 0.5 - cy;
        const double r = std::hypot(vx, vy);
        const double start = r > 0 ? std::atan2(vy, vx) : 0.0;
        // Half the arc's length in pixels, so samples lie about a pixel apart: r = 100 and angle =
        // 0.2 give n = 10 and turns of 0.01. Near the centre at least 3 pairs are taken, which
        // also keeps delta from dividing by zero.
        const double n = std::max(r * angle / 2, 3.0);
        const double delta = angle / 2 / n;
        Sum s = p.premultiplied(x, y);
        for (int i = 1; i < n + 1; ++i) {
            const double w = i > n ? 1.0 - (i - n) : 1.0;
            // One sample on each side of the pixel's own direction, both with the same weight, so
            // the divisor is again 2n + 1.
            for (const double turn : {start - i * delta, start + i * delta})
                add(s, p.interpolated(cx + r * std::cos(turn), cy + r * std::sin(turn)), w);
        }
        for (double& c : s) c /= 2 * n + 1;
        return s;
    });
}

}  // namespace blurref
