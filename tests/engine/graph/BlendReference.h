/*
 * Works out the expected colour of one pixel in two stages. blendColours gives the blended colour
 * of a bottom and a top colour, and strokeComposite or layerComposite then weighs such a colour by
 * the alphas and opacity. As blendColours may return two candidates, a comparison has to allow for
 * each. The functions keep no state, and intermediate colours may leave 0 to 1 until toBytes
 * clamps them.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// The blend modes and compositing written out on the CPU in double precision,
// straight from the textbook formulas (with this program's choices for Hard Mix,
// Saturation and the pivot of the saturation change), to hold the GPU programs
// against. Colours are straight (not premultiplied), 0 to 1.
namespace blendref {

using RGB = std::array<double, 3>;

struct RGBA {
    RGB c;
    double a;
};

// The weights add up to 1, so adding d to all channels raises the luminosity by d; setLuminosity
// relies on this.
inline double lum(const RGB& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
inline double maxOf(const RGB& c) { return std::max({c[0], c[1], c[2]}); }
inline double minOf(const RGB& c) { return std::min({c[0], c[1], c[2]}); }
inline double sat(const RGB& c) { return maxOf(c) - minOf(c); }
// With y = 1 this is the alpha of two stacked coverages: mixd(0.5, 1, 0.5) = 0.75.
inline double mixd(double x, double y, double k) { return x + (y - x) * k; }
inline RGB mix3(const RGB& x, const RGB& y, double k) {
    return {mixd(x[0], y[0], k), mixd(x[1], y[1], k), mixd(x[2], y[2], k)};
}

// Pulls channels towards the luminosity, which keeps it unchanged. For (1.2, 0.6, 0.6) it is 0.78,
// the factor is 0.22 / 0.42, and the result is about (1, 0.686, 0.686). The l > n and x > l tests
// avoid dividing by zero on greys, which the final clamp handles.
inline RGB clipColor(RGB c) {
    const double l = lum(c), n = minOf(c), x = maxOf(c);
    if (n < 0 && l > n)
        for (double& v : c) v = l + (v - l) * l / (l - n);
    if (x > 1 && x > l)
        for (double& v : c) v = l + (v - l) * (1 - l) / (x - l);
    for (double& v : c) v = std::clamp(v, 0.0, 1.0);
    return c;
}

// The saturation of `base` changed towards that of `other`, pivoting on the
// square root of base's luminosity.
inline RGB setSaturation(const RGB& base, const RGB& other) {
    const double s = sat(base);
    // A grey has no saturation to scale, and would divide by zero below.
    if (s <= 0) return base;
    const double p = std::sqrt(lum(base));
    // Capped at 1, so saturation can fall but not rise: 0.8 towards 0.2 gives a factor of 0.25.
    const double f = std::min(sat(other) / s, 1.0);
    return {p + (base[0] - p) * f, p + (base[1] - p) * f, p + (base[2] - p) * f};
}

// The first argument supplies the luminosity, the second the hue and saturation, so swapping them
// gives the other mode (26 against 27).
inline RGB setLuminosity(const RGB& base, const RGB& other) {
    const double d = lum(base) - lum(other);
    return clipColor({other[0] + d, other[1] + d, other[2] + d});
}

inline double channel(int mode, double b, double t) {
    switch (mode) {
    case 3: return std::min(b, t);
    case 4: return b * t;
    case 5: return b >= 1 ? 1 : (t <= 0 ? 0 : std::max(0.0, 1 - (1 - b) / t));
    // The order of the tests settles the corner: b = 1 with t = 0 gives 1, not 0.
    case 6: return std::max(0.0, b + t - 1);
    case 8: return std::max(b, t);
    case 9: return 1 - (1 - b) * (1 - t);
    case 10: return b <= 0 ? 0 : (t >= 1 ? 1 : std::min(1.0, b / (1 - t)));
    case 11: return std::min(1.0, b + t);
    case 13: return b < 0.5 ? 2 * b * t : 1 - 2 * (1 - b) * (1 - t);
    // Both halves give b at t = 0.5, so the curve has no jump there.
    case 14: return t < 0.5 ? 2 * b * t + b * b * (1 - 2 * t) : std::sqrt(b) * (2 * t - 1) + 2 * b * (1 - t);
    case 15: return t < 0.5 ? 2 * b * t : 1 - 2 * (1 - b) * (1 - t);
    case 16: {
        double v;
        if (t < 0.5) v = t <= 0 ? 0 : 1 - (1 - b) / (2 * t);
        else v = t >= 1 ? 1 : b / (2 * (1 - t));
        return std::clamp(v, 0.0, 1.0);
    }
    case 17: return t < 0.5 ? std::max(b + 2 * t - 1, 0.0) : std::min(b + 2 * t - 1, 1.0);
    case 18: return t < 0.5 ? std::min(b, 2 * t) : std::max(b, 2 * t - 1);
    // A steep ramp rather than a threshold: b = t = 0.5 gives 0.5, while b = 0.5 with t = 0.3
    // clamps to 0.
    case 19: return std::clamp(5 * b + 4 * t - 4, 0.0, 1.0);
    case 20: return std::abs(b - t);
    case 21: return b + t - 2 * b * t;
    case 22: return std::max(0.0, b - t);
    // Zero over zero counts as 0, because b is tested first.
    case 23: return b <= 0 ? 0 : (t <= 0 ? 1 : std::min(1.0, b / t));
    default: return t;
    }
}

// Every blend colour the mode may give: one, except where two whole colours tie
// in luminosity so closely that single precision may pick either.
inline std::vector<RGB> blendColours(int mode, const RGB& b, const RGB& t) {
    switch (mode) {
    case 7:
    case 12: {
        const double d = lum(b) - lum(t);
        if (std::abs(d) < 1e-6) return {b, t};
        // Mode 7 keeps the darker whole colour and mode 12 the lighter, without mixing channels.
        return {(mode == 7 ? d < 0 : d > 0) ? b : t};
    }
    case 24: return {setLuminosity(b, setSaturation(t, b))};
    case 25: {
        // A top saturation of 0.2 leaves b as it is, a grey top turns it grey, and more boosts it,
        // possibly beyond 0 to 1.
        const double l = lum(b), k = 5 * sat(t);
        return {{l + (b[0] - l) * k, l + (b[1] - l) * k, l + (b[2] - l) * k}};
    }
    case 26: return {setLuminosity(b, t)};
    case 27: return {setLuminosity(t, b)};
    default: return {{channel(mode, b[0], t[0]), channel(mode, b[1], t[1]), channel(mode, b[2], t[2])}};
    }
}

// A stroke or fill drawn into a layer (dithering off).
inline RGBA strokeComposite(const RGB& B, const RGBA& bottom, const RGBA& top, double inputAlpha, bool lockAlpha) {
    // Blending counts as far as there is something below: over a transparent bottom the plain top
    // colour is drawn.
    const RGB drawn = mix3(top.c, B, bottom.a);
    const double k = top.a * inputAlpha;
    const double a = mixd(bottom.a, 1, k);
    if (lockAlpha) return {mix3(bottom.c, drawn, k), bottom.a};
    // Straight colours need the top's share of the final alpha: with bottom.a = 0.5 and k = 0.5, a
    // is 0.75 and the share 2/3. With locked alpha the share is k itself.
    return {mix3(bottom.c, drawn, a > 0 ? k / a : 0), a};
}

// Finds the colour and the smallest coverage that give p back when laid over the seed. Opaque grey
// 0.75 on a white seed becomes black with alpha 0.25. A pixel equal to the seed gets alpha 0.
inline RGB colourToAlpha(const RGBA& p, const RGB& seed, double& alpha) {
    const RGB d = {std::abs(p.c[0] - seed[0]), std::abs(p.c[1] - seed[1]), std::abs(p.c[2] - seed[2])};
    const double q = maxOf(d);
    if (q <= 0) {
        alpha = 0;
        return p.c;
    }
    alpha = q * p.a;
    return {(p.c[0] - seed[0]) / q + seed[0], (p.c[1] - seed[1]) / q + seed[1], (p.c[2] - seed[2]) / q + seed[2]};
}

// `merge` picks the branch in layerComposite; resultMode matters just for merge 1, and seed for
// values other than 0, 1 and 2.
struct LayerSettings {
    double inputAlpha = 1;
    int merge = 0;
    int resultMode = 0;
    bool forceOpaqueTop = false;
    RGB seed = {0, 0, 0};
};

// A layer composited onto its backdrop (no dissolve).
inline RGBA layerComposite(const RGB& B0, const RGBA& bottom, const RGBA& top, const LayerSettings& s) {
    // Comes before the switch, so even merge 0, which otherwise drops the bottom, returns it at
    // zero opacity.
    if (s.inputAlpha == 0) return bottom;
    const double m = s.inputAlpha;
    const double at = s.forceOpaqueTop ? 1 : top.a;
    const RGB B = mix3(top.c, B0, bottom.a);
    switch (s.merge) {
    case 0: return {B, at * m};
    case 1: {
        // Returns the blended colour unmixed, with the top's alpha not scaled by the opacity.
        if (s.resultMode == 3) return {B0, at};
        const double k = at * m, a = mixd(bottom.a, 1, k);
        const double alpha = s.resultMode == 1 ? bottom.a : (s.resultMode == 2 ? 1 : a);
        return {mix3(bottom.c, B, a > 0 ? k / a : 0), alpha};
    }
    case 2: {
        if (at <= 0) return bottom;
        // The bottom stays in front and the layer fills in behind it. The top's alpha just decides
        // whether this happens; the strength is the opacity m.
        const double a = mixd(m, 1, bottom.a);
        return {mix3(B, bottom.c, a > 0 ? bottom.a / a : 0), a};
    }
    default: {
        if (at <= 0) return bottom;
        // The top is first laid over the bottom unblended, then the bottom, with the seed colour
        // taken out, is laid over that. Bottom areas matching the seed therefore show the top.
        const double k = m * at, fa = mixd(bottom.a, 1, k);
        const RGB f = mix3(bottom.c, top.c, fa > 0 ? k / fa : 0);
        double ca = 0;
        const RGB c = colourToAlpha(bottom, s.seed, ca);
        const double alpha = mixd(fa, 1, ca);
        return {mix3(f, c, alpha > 0 ? ca / alpha : 0), alpha};
    }
    }
}

inline RGBA fromBytes(const uint8_t* p) { return {{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}, p[3] / 255.0}; }

inline std::array<int, 4> toBytes(const RGBA& v) {
    // Rounds to the nearest byte, so values from fromBytes come back unchanged.
    auto q = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return {q(v.c[0]), q(v.c[1]), q(v.c[2]), q(v.a)};
}

}  // namespace blendref
