/*
 * Samples a bicubically filtered pixel from the 4 × 4 pixels around a point. sampleAtX() reads the
 * block, premultiplies colour by alpha, and has cubic() filter each channel through the subclass's
 * cubicValue(). Alpha is filtered first, because it decides whether anything shows and then
 * divides the colours back out.
 */
#include "engine/storage/KivCubicSampler.h"

#include <algorithm>
#include <cmath>

void KivCubicSampler::blocksInit() {
    KivSampler::blocksInit();
    // The function captures this, so it must not outlive the sampler.
    sampleAt = [this](double x, double y) { return sampleAtX(x, y); };
}

// Each line gathers the coefficient of one power of t. With b = 0, c = 0.5 and t = 0.5, the
// samples 0, 255, 255, 0 give 9/16 · 510 = 286.9, above the byte range.
double KivCubicSampler::cubicBCValue(double p0, double p1, double p2, double p3, double b, double c, double t) {
    const double c0 = (b / 6.0) * p0 + (1.0 - b / 3.0) * p1 + (b / 6.0) * p2;
    const double c1 = (-b / 2.0 - c) * p0 + (b / 2.0 + c) * p2;
    const double c2 = (b / 2.0 + 2.0 * c) * p0 + (2.0 * b + c - 3.0) * p1 + (-5.0 * b / 2.0 - 2.0 * c + 3.0) * p2 - c * p3;
    const double c3 = (-b / 6.0 - c) * p0 + (-3.0 * b / 2.0 - c + 2.0) * p1 + (3.0 * b / 2.0 + c - 2.0) * p2 +
                      (b / 6.0 + c) * p3;
    return c0 + c1 * t + c2 * t * t + c3 * t * t * t;
}

double KivCubicSampler::cubic(const Block& block, int channel, double dx, double dy) const {
    double rows[4];
    for (int r = 0; r < 4; ++r) {
        rows[r] = cubicValue(block[r][0][channel], block[r][1][channel], block[r][2][channel], block[r][3][channel], dx);
    }
    return cubicValue(rows[0], rows[1], rows[2], rows[3], dy);
}

KivPixelRGBA8 KivCubicSampler::sampleAtX(double x, double y) const {
    const auto [i, j, fx, fy] = cellAt(x, y);

    Block block;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Columns run from i - 1 to i + 2, so the point lies between the kernel's p1 and p2.
            const KivPixelRGBA8 p = getPixelAtX(i - 1 + c, j - 1 + r);
            const double a = p.a;
            block[r][c][0] = double(p.r) * a / 255.0;
            block[r][c][1] = double(p.g) * a / 255.0;
            block[r][c][2] = double(p.b) * a / 255.0;
            block[r][c][3] = a;
        }
    }

    const double alpha = cubic(block, 3, fx, fy);
    // An undershoot can make alpha negative; leaving here also keeps the division by scale below
    // away from zero.
    if (!(alpha > 0.0)) return {};
    KivPixelRGBA8 result;
    const float rounded = alpha < 255.0 ? float(std::round(alpha)) : 255.0f;
    result.a = static_cast<uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
    if (componentsPerPixel_ != 4) return result;

    // Uses the unrounded alpha, since the filtered colours were weighted by exactly that.
    const double scale = alpha / 255.0;
    uint8_t* channels[3] = {&result.r, &result.g, &result.b};
    for (int k = 0; k < 3; ++k) {
        const float value = float(cubic(block, k, fx, fy) / scale);
        *channels[k] = value < 0.0f ? 0 : static_cast<uint8_t>(std::min(value, 255.0f));
    }
    return result;
}
