#pragma once

#include <array>
#include <cstdint>

class KivEffectAlphaPixels;

// The three-box blur of the CPU effect operations: three box passes across
// and down an effect's output approximate a Gaussian of radius r (the three
// half-widths sum to r). Working values are 16-bit, an alpha a entering as
// a × 256; a horizontal pass averages the second halves of a row into the
// first halves, a vertical pass the first halves of a column into the second
// halves, or, in the last pass, into the result alpha. Pixels beyond the
// blurred area count as 0 while the divisor stays 2w + 1, so the borders darken.
class KivThreeBoxBlur {
public:
    // The pixels the passes cover: columns [x0, x1), rows [y0, y1) of the input.
    struct Area {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // How the last pass turns a mean m into alpha: m′ = (65280 − m when
    // inverted, else m) / smoothness, at most 65280; alpha = min(255, m′ / 128),
    // so half coverage is already opaque. A smoothness of 0 makes every m′ > 0 opaque.
    struct Finish {
        bool invert = false;
        double smoothness = 1.0;
    };

    // The half-widths in pass order for an integer radius: c = r / 3,
    // b = (r − c) / 2, then [r − c − b, b, c]. Radius 10 gives 4, 3, 3.
    static std::array<int, 3> boxesForRadius(int radius);
    // The same from a fractional radius, each step truncated.
    static std::array<int, 3> boxesForRadius(float radius);

    // Both halves of every pixel of the area set to its input alpha × 256.
    static void prepare(const KivEffectAlphaPixels& pixels, Area area);
    // One row of a horizontal pass of half-width w.
    static void horizontalRow(const KivEffectAlphaPixels& pixels, Area area, int y, int w);
    // Columns [x0, x1) of a vertical pass of half-width w; with a finish the
    // result alpha is written instead of the second halves.
    static void verticalColumns(const KivEffectAlphaPixels& pixels, Area area, int x0, int x1, int w,
                                const Finish* finish);
    static uint8_t finishedAlpha(uint32_t mean, const Finish& finish);
};
