/*
 * Converts single colours between RGB and HSV, HSL, CMYK and L*a*b*. The hue-based pairs share
 * hueOf on the way out of RGB and sectorsOf on the way back, so their hues agree. The L*a*b* pair
 * goes through linear light and XYZ, with matching curve functions for each direction. Inputs are
 * copied into locals before a result is written, so an output slot may be the variable an input
 * came from.
 */
#include "engine/storage/KivColorSpaceConversions.h"

#include <algorithm>
#include <cmath>

namespace {

// Below 0 gives 0, anything else the smaller of itself and 1.
double clamped(double value) { return value < 0.0 ? 0.0 : std::min(value, 1.0); }

void put(double* slot, double value) {
    if (slot) *slot = value;
}

// The hue of clamped channels whose largest value is `max` and spread `d` > 0.
// A tie with red goes to red, a tie between green and blue to green.
double hueOf(double r, double g, double b, double max, double d) {
    // Each branch measures from the channel that is largest: red at 0, green at 2, blue at 4
    // sixths of a turn.
    double h;
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2.0;
    else
        h = (r - g) / d + 4.0;
    h /= 6.0;
    // Hues between magenta and red come out negative and wrap: (1, 0, 0.5) gives -0.5 / 6, which
    // becomes about 0.917.
    if (h < 0.0) h += 1.0;
    return h;
}

// The hue in sectors of a sixth of a turn, 0 <= result < 6 (a full turn is 0).
double sectorsOf(double hue) { return hue == 1.0 ? 0.0 : hue * 6.0; }

void putRGB(double r, double g, double b, double* red, double* green, double* blue) {
    put(red, r);
    put(green, g);
    put(blue, b);
}

// D65 white point in the scale where Y of white is 100.
constexpr double kWhiteX = 95.047;
// White's X, Y and Z; dividing by them brings each of white's ratios to about 1.
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;
constexpr double kLabEpsilon = 0.008856;
constexpr double kLabSlope = 7.787;
constexpr double kLabOffset = 0.13793103448275862;  // 16/116

// Cube root with a straight line near 0, where the root would be too steep. The two pieces meet at
// about 0.2069 when t is 0.008856.
float labF(float t) {
    return float(t > kLabEpsilon ? std::pow(double(t), 0.3333333333333333) : t * kLabSlope + kLabOffset);
}

float labFInverse(float t) {
    // The limit is defined on the forward input, so the cube is what has to be compared with it,
    // not t itself.
    const double cube = double(t) * t * t;
    return float(cube > kLabEpsilon ? cube : (t - kLabOffset) / kLabSlope);
}

double linearFromEncoded(double c) {
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

// The straight piece also takes the negative values that colours outside the gamut produce; pow
// would turn those into NaN, which the later clamp could not repair.
float encodedFromLinear(float c) {
    return float(c > 0.0031308 ? 1.055 * std::pow(double(c), 0.4166666666666667) - 0.055 : c * 12.92);
}

}  // namespace

void KivRGBToHSV(double red, double green, double blue, double* hue, double* saturation, double* value) {
    const double r = clamped(red), g = clamped(green), b = clamped(blue);
    const double max = std::max({r, g, b});
    const double d = max - std::min({r, g, b});
    put(value, max);
    // A grey has no hue, and leaving here also keeps d / max and hueOf from dividing by 0.
    if (d == 0.0) {
        put(saturation, 0.0);
        put(hue, 0.0);
        return;
    }
    put(saturation, d / max);
    put(hue, hueOf(r, g, b, max, d));
}

void KivHSVToRGB(double hue, double saturation, double value, double* red, double* green, double* blue) {
    const double h = clamped(hue), s = clamped(saturation), v = clamped(value);
    if (s == 0.0) {
        putRGB(v, v, v, red, green, blue);
        return;
    }
    const double hh = sectorsOf(h);
    const int i = int(std::floor(hh));
    // f is the position within the sector; p is the lowest channel, q falls and t rises across it.
    // Hue 0.25 at full saturation and value gives sector 1, f = 0.5 and the colour (0.5, 1, 0).
    const double f = hh - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0: putRGB(v, t, p, red, green, blue); break;
    case 1: putRGB(q, v, p, red, green, blue); break;
    case 2: putRGB(p, v, t, red, green, blue); break;
    case 3: putRGB(p, q, v, red, green, blue); break;
    case 4: putRGB(t, p, v, red, green, blue); break;
    default: putRGB(v, p, q, red, green, blue); break;
    }
}

void KivRGBToHSL(double red, double green, double blue, double* hue, double* saturation, double* lightness) {
    const double r = clamped(red), g = clamped(green), b = clamped(blue);
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double sum = max + min;
    const double d = max - min;
    put(lightness, sum * 0.5);
    if (d == 0.0) {
        put(saturation, 0.0);
        put(hue, 0.0);
        return;
    }
    // The divisor is the largest spread possible at this lightness. (1, 0.5, 0.5) has sum 1.5 and
    // spread 0.5, so its saturation is 0.5 / 0.5 = 1. Neither divisor can be 0 once d is above 0.
    put(saturation, sum < 1.0 ? d / sum : d / (2.0 - sum));
    put(hue, hueOf(r, g, b, max, d));
}

void KivHSLToRGB(double hue, double saturation, double lightness, double* red, double* green, double* blue) {
    const double h = clamped(hue), s = clamped(saturation), l = clamped(lightness);
    if (s == 0.0) {
        putRGB(l, l, l, red, green, blue);
        return;
    }
    // q becomes the largest channel and p, below, the smallest; their mean is the lightness.
    const double q = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    // Black leaves here because the ramp divides by q.
    if (q <= 0.0) {
        putRGB(0.0, 0.0, 0.0, red, green, blue);
        return;
    }
    const double hh = sectorsOf(h);
    const int i = int(hh);
    const double f = hh - i;
    const double p = 2.0 * l - q;
    // Distance from p or q at position f, equal to f * (q - p) apart from rounding. Simplifying it
    // could change the last digits of results.
    const double ramp = f * (q * ((q - p) / q));
    const double up = p + ramp;
    const double down = q - ramp;
    switch (i) {
    case 0: putRGB(q, up, p, red, green, blue); break;
    case 1: putRGB(down, q, p, red, green, blue); break;
    case 2: putRGB(p, q, up, red, green, blue); break;
    case 3: putRGB(p, down, q, red, green, blue); break;
    case 4: putRGB(up, p, q, red, green, blue); break;
    default: putRGB(q, p, down, red, green, blue); break;
    }
}

void KivRGBToCMYK(double red, double green, double blue, double* cyan, double* magenta, double* yellow,
                  double* black) {
    double c = 1.0 - clamped(red);
    double m = 1.0 - clamped(green);
    double y = 1.0 - clamped(blue);
    const double k = std::min({c, m, y});
    // Pure black would divide by 1 - k = 0 below, so its coloured inks are set to 0.
    if (k == 1.0) {
        c = m = y = 0.0;
    } else {
        // Black is taken out and the rest rescaled: (0.5, 0.25, 0) has k = 0.5 and gives inks 0,
        // 0.5 and 1.
        c = (c - k) / (1.0 - k);
        m = (m - k) / (1.0 - k);
        y = (y - k) / (1.0 - k);
    }
    put(cyan, c);
    put(magenta, m);
    put(yellow, y);
    put(black, k);
}

void KivCMYKToRGB(double cyan, double magenta, double yellow, double black, double* red, double* green,
                  double* blue) {
    const double k = 1.0 - clamped(black);
    putRGB((1.0 - clamped(cyan)) * k, (1.0 - clamped(magenta)) * k, (1.0 - clamped(yellow)) * k, red, green, blue);
}

void KivRGBToLab(double red, double green, double blue, double* L, double* a, double* b) {
    const double R = linearFromEncoded(clamped(red)) * 100.0;
    const double G = linearFromEncoded(clamped(green)) * 100.0;
    const double B = linearFromEncoded(clamped(blue)) * 100.0;
    // The float steps are part of the result; widening them to double would change the values
    // returned.
    const float X = float(R * 0.4124 + G * 0.3576 + B * 0.1805);
    const float Y = float(R * 0.2126 + G * 0.7152 + B * 0.0722);
    const float Z = float(R * 0.0193 + G * 0.1192 + B * 0.9505);
    const float fx = labF(float(X / kWhiteX));
    const float fy = labF(float(Y / kWhiteY));
    const float fz = labF(float(Z / kWhiteZ));
    // White's ratio of 1 gives L = 116 - 16 = 100; black's 16/116 gives about 0.
    put(L, fy * 116.0 - 16.0);
    put(a, double(fx - fy) * 500.0);
    put(b, double(fy - fz) * 200.0);
}

void KivLabToRGB(double L, double a, double b, double* red, double* green, double* blue) {
    // Undoes the L, a and b formulas in turn; fy comes first because the other two are offsets
    // from it.
    const float fy = float((L + 16.0) / 116.0);
    const float fx = float(a / 500.0 + fy);
    const float fz = float(fy - b / 200.0);
    // XYZ is brought down to a scale where white's Y is 1, as the matrix below yields linear
    // channels of 0..1.
    const float X = float(labFInverse(fx) * kWhiteX) / 100.0f;
    const float Y = float(labFInverse(fy) * kWhiteY) / 100.0f;
    const float Z = float(labFInverse(fz) * kWhiteZ) / 100.0f;
    const float r = float(X * 3.2406 + Y * -1.5372 + Z * -0.4986);
    const float g = float(Y * 1.8758 + X * -0.9689 + Z * 0.0415);
    const float bl = float(X * 0.0557 + Y * -0.204 + Z * 1.057);
    putRGB(std::clamp(double(encodedFromLinear(r)), 0.0, 1.0), std::clamp(double(encodedFromLinear(g)), 0.0, 1.0),
           std::clamp(double(encodedFromLinear(bl)), 0.0, 1.0), red, green, blue);
}
