#pragma once

#include "tests/engine/graph/EffectOperationTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

struct DistanceCase {
    int radius;
    double hardness;
    int position;
    int invertOutput;
    int level;
};

// The falloff written out on its own: D is the Euclidean distance, found by
// trying every pixel, from the pixel to the nearest pixel of the measured
// region (covered for outside, transparent for inside; for a centred band the
// other side of the edge, with the pixels along the edge at 0). Then
// v = 1 − D / (r + 1), harder above 1 − hardness, anti-aliased over the last pixel.
inline std::vector<uint8_t> falloffReference(const EffectPixelAt& at, int w, int h, const DistanceCase& c) {
    const double levelRadius = c.radius > 2 ? c.radius / std::pow(2.0, c.level - 1) : c.radius;
    const double r = c.position == 3 ? levelRadius / 2 : levelRadius;
    const double reach = r + 1;
    const double smoothness = 1 - c.hardness;
    const auto covered = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && at(x, y)[3] == 255;
    };
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in = covered(x, y);
            double D = std::numeric_limits<double>::infinity();
            if (c.position == 3 && ((!in && (covered(x, y - 1) || covered(x, y + 1))) ||
                                    (in && (!covered(x - 1, y) || !covered(x + 1, y))))) {
                D = 0;
            } else {
                // Outside measures to covered pixels, inside to transparent ones; a
                // centred band measures to the other side.
                const bool wanted = c.position == 2 ? false : c.position == 3 ? !in : true;
                // Beyond r + 1 every distance gives 0: only a window around the pixel counts.
                const int window = int(std::ceil(reach)) + 1;
                for (int qy = std::max(0, y - window); qy < std::min(h, y + window + 1); ++qy)
                    for (int qx = std::max(0, x - window); qx < std::min(w, x + window + 1); ++qx)
                        if (covered(qx, qy) == wanted) D = std::min(D, std::hypot(double(qx - x), double(qy - y)));
            }
            double v = 1 - D / reach;
            v = v > smoothness ? 1 : (smoothness > 0 ? v / smoothness : 0);
            const double f = reach - D;
            if (f < 0) v = 0;
            else if (f < 1) v *= f;
            if (c.invertOutput == 1) v = 1 - v;
            const uint8_t alpha = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            out.insert(out.end(), {0, 0, 0, alpha});
        }
    return out;
}

