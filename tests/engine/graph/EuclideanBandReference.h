#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The CPU effect bands written out on their own, by trying every pixel: the
// Euclidean distance from each pixel to the nearest seed plus the seed's
// sub-pixel offset. Outside the shape every pixel of alpha a > 0 is a seed
// (offset (255 − a) / 253 pixel); inside, every pixel of a < 255 (offset
// a / 253) and every pixel beyond the storage's edge. The distance becomes
// alpha through the falloff: v = 1 − d / (r + 1), full above 1 − hardness,
// faded over the last pixel, truncated; a pixel at distance 0 stays 0.
struct EuclideanBand {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;  // width × height input alphas

    template <class AlphaAt>
    static EuclideanBand of(int w, int h, const AlphaAt& alphaAt) {
        EuclideanBand band{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) band.alpha.push_back(alphaAt(x, y));
        return band;
    }

    double distance(int x, int y, bool outside) const {
        double best =
            outside ? std::numeric_limits<double>::infinity() : double(std::min({x + 1, y + 1, width - x, height - y}));
        for (int qy = 0; qy < height; ++qy)
            for (int qx = 0; qx < width; ++qx) {
                const int a = alpha[std::size_t(qy) * width + qx];
                if (outside ? a == 0 : a == 255) continue;
                const double offset = (outside ? 255 - a : a) / 253.0;
                best = std::min(best, std::hypot(double(qx - x), double(qy - y)) + offset);
            }
        return best;
    }

    static int falloff(double d, double radius, double hardness) {
        if (d == 0 || d > radius + 1) return 0;
        const double v = 1 - d / (radius + 1);
        double a = v >= 1 - hardness ? 1.0 : v / (1 - hardness);
        if (radius + 1 - d < 1) a *= radius + 1 - d;
        return int(a * 255);
    }

    // position 1 outside, 2 inside, 3 both sides with half the radius each.
    std::vector<uint8_t> band(double radius, double hardness, int position) const {
        std::vector<uint8_t> out(alpha.size(), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int a = 0;
                if (position != 2) a = falloff(distance(x, y, true), position == 1 ? radius : radius / 2, hardness);
                if (position != 1)
                    a = std::max(a, falloff(distance(x, y, false), position == 2 ? radius : radius / 2, hardness));
                out[std::size_t(y) * width + x] = uint8_t(a);
            }
        return out;
    }
};
