/*
 * Measures an area once, then rewrites its rows from the result. prepareWithWholeArea gathers the
 * channel, value and saturation extremes and hands them to the subclass's prepareWithStatistics,
 * which fills tables_ or calls prepareHSVStretch. The matching row method, adjustRowByTables or
 * adjustRowInHSV, then reads that state. Preparation has to come before the first row: the tables
 * start as zeros and would turn every colour black.
 */
#include "engine/adjustments/KivAutoAdjustment.h"

#include "engine/graph/KivPassthroughOperation.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>

namespace {

// Hue, saturation and value of a colour in 0–1 (the hexcone model).
void toHSV(float r, float g, float b, float& h, float& s, float& v) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
    v = mx;
    // Black has no largest component to divide by, so its saturation is set to 0.
    s = mx > 0 ? delta / mx : 0;
    if (delta <= 0) {
        h = 0;
        return;
    }
    if (mx == r)
        h = (g - b) / delta;
    else if (mx == g)
        h = 2 + (b - r) / delta;
    else
        h = 4 + (r - g) / delta;
    h /= 6;
    // Reds leaning to magenta come out negative and wrap: (1, 0, 0.5) gives -0.5 / 6 = -0.083,
    // which becomes 0.917.
    if (h < 0) h += 1;
}

void fromHSV(float h, float s, float v, float& r, float& g, float& b) {
    if (s <= 0) {
        r = g = b = v;
        return;
    }
    // A hue of exactly 1 is the same red as 0, so the remainder sends it to sector 0 instead of a
    // seventh sector.
    const float sector = std::fmod(h * 6, 6.0f);
    const int i = std::clamp(int(std::floor(sector)), 0, 5);
    const float f = sector - float(i);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
}

uint8_t byteOf(double value) {
    // This test comes first because clamp lets NaN through and lround has no defined result for
    // it.
    if (!std::isfinite(value)) return 0;
    return uint8_t(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

std::shared_ptr<KivOperation2> KivAutoAdjustment::createAdjustmentOperation() const {
    // Never previewed: the bake runs the CPU formula over the whole area.
    return KivPassthroughOperation::createOperation();
}

void KivAutoAdjustment::prepareWithWholeArea(const KivStorage2& pixels, const std::vector<uint8_t>& coverage) {
    Statistics statistics;
    const uint8_t* data = pixels.data8();
    const int width = pixels.width(), height = pixels.height();
    // Coverage that does not have one byte per pixel, such as an empty vector, is taken as no
    // mask, and every pixel counts. With a mask, any non-zero coverage counts a pixel in full.
    const bool masked = coverage.size() == std::size_t(width) * std::size_t(height);
    for (int y = 0; data && y < height; ++y) {
        const uint8_t* row = data + std::ptrdiff_t(y) * pixels.bytesPerRow();
        for (int x = 0; x < width; ++x) {
            if (masked && coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)] == 0) continue;
            const uint8_t* p = row + std::ptrdiff_t(x) * 4;
            for (std::size_t c = 0; c < 3; ++c) {
                statistics.low[c] = std::min(statistics.low[c], int(p[c]));
                statistics.high[c] = std::max(statistics.high[c], int(p[c]));
            }
            const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
            statistics.valueLow = std::min(statistics.valueLow, mx);
            statistics.valueHigh = std::max(statistics.valueHigh, mx);
            // The threshold keeps the noisy saturation of near-greys out of the range and also
            // guarantees a non-zero mx for the division. For example (200, 150, 100) gives 255 ×
            // 100 / 200 = 127.5, rounded to 128.
            if (mx - mn > 10) {
                const int s = int(std::lround(255.0 * (mx - mn) / mx));
                statistics.saturationLow = std::min(statistics.saturationLow, s);
                statistics.saturationHigh = std::max(statistics.saturationHigh, s);
            }
        }
    }
    prepareWithStatistics(statistics);
}

uint8_t KivAutoAdjustment::stretched(int value, int low, int high, double targetLow, double targetHigh) {
    // Equal ends would divide by zero. Otherwise 100 in [50, 200] stretched onto 0–255 is 50 / 150
    // of the way, giving 85; results beyond 0–255 are clamped by byteOf.
    if (low == high) return uint8_t(value);
    const auto f = float(double(value - low) / double(high - low));
    return byteOf(targetLow + (targetHigh - targetLow) * double(f));
}

void KivAutoAdjustment::adjustRowByTables(uint8_t* rgba, std::size_t count) const {
    for (std::size_t i = 0; i < count * 4; i += 4)
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = tables_[c][rgba[i + c]];
}

void KivAutoAdjustment::prepareHSVStretch(const Statistics& statistics, bool saturation, bool lightness) {
    saturation_ = saturation;
    lightness_ = lightness;
    valueLow_ = float(statistics.valueLow) / 255.0f;
    valueHigh_ = float(statistics.valueHigh) / 255.0f;
    saturationLow_ = float(statistics.saturationLow) / 255.0f;
    saturationHigh_ = float(statistics.saturationHigh) / 255.0f;
}

void KivAutoAdjustment::adjustRowInHSV(uint8_t* rgba, std::size_t count) const {
    for (std::size_t i = 0; i < count * 4; i += 4) {
        float h = 0, s = 0, v = 0;
        toHSV(rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, h, s, v);
        // With a measured range of 0.2 to 0.8, a value of 0.4 becomes 0.2 / 0.6 = 0.333. Pixels
        // outside the range can leave 0–1 here and are clamped when written back as bytes.
        if (lightness_ && valueLow_ != valueHigh_) v = float(double(v - valueLow_) / double(valueHigh_ - valueLow_));
        const int spread = std::max({rgba[i], rgba[i + 1], rgba[i + 2]}) - std::min({rgba[i], rgba[i + 1], rgba[i + 2]});
        // The same limit as in the statistics (11 or more is above 10), so pixels left out of the
        // measured range are not stretched by it. The spread is read from the bytes before they
        // are overwritten below.
        if (saturation_ && saturationLow_ != saturationHigh_ && spread >= 11) {
            const auto f = float(double(s - saturationLow_) / double(saturationHigh_ - saturationLow_));
            // The low end stays where it is and only the high end moves to 1: with a range of 0.2
            // to 0.6, a saturation of 0.4 is halfway and becomes 0.2 + 0.5 × 0.8 = 0.6. The clamp
            // is needed because the ends were rounded to bytes.
            s = saturationLow_ + std::clamp(f, 0.0f, 1.0f) * (1 - saturationLow_);
        }
        float r = 0, g = 0, b = 0;
        fromHSV(h, s, v, r, g, b);
        rgba[i] = byteOf(double(r) * 255), rgba[i + 1] = byteOf(double(g) * 255), rgba[i + 2] = byteOf(double(b) * 255);
    }
}
