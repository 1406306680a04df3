/*
 * Blurs 16-bit coverage with running sums, so the work for a pixel does not grow with the radius.
 * After prepare, horizontal and vertical passes take turns with the three half-widths, one reading
 * the half of the pixel that the other wrote. The last vertical pass gets a Finish and writes
 * 8-bit alpha instead.
 */
#include "engine/graph/KivThreeBoxBlur.h"

#include "engine/graph/KivEffectAlphaPixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kFull = 65280;

// Adding half the divisor rounds to the nearest value: a sum of 5 over 3 pixels gives 6 / 3 = 2.
uint16_t roundedMean(uint64_t sum, uint64_t divisor) { return uint16_t((sum + divisor / 2) / divisor); }

}  // namespace

std::array<int, 3> KivThreeBoxBlur::boxesForRadius(int radius) {
    const int r = std::max(radius, 0);
    const int c = r / 3;
    const int b = (r - c) / 2;
    return {r - c - b, b, c};
}

std::array<int, 3> KivThreeBoxBlur::boxesForRadius(float radius) {
    // Fractions are dropped: 2.5 gives c = 0, b = 1 and a first width of 1.5 cut to 1, so the
    // widths sum to 2.
    const float r = std::max(radius, 0.0f);
    const float c = std::trunc(r / 3);
    const float b = std::trunc((r - c) * 0.5f);
    return {int(std::trunc(r - c - b)), int(b), int(c)};
}

void KivThreeBoxBlur::prepare(const KivEffectAlphaPixels& pixels, Area area) {
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x) {
            const auto value = uint16_t(pixels.alpha(x, y) * 256);
            pixels.setFirst(x, y, value);
            pixels.setSecond(x, y, value);
        }
}

void KivThreeBoxBlur::horizontalRow(const KivEffectAlphaPixels& pixels, Area area, int y, int w) {
    const uint64_t divisor = uint64_t(2) * uint64_t(w) + 1;
    uint64_t sum = 0;
    const int lastInWindow = int(std::min<int64_t>(int64_t(area.x0) + w, area.x1 - 1));
    for (int x = area.x0; x <= lastInWindow; ++x) sum += pixels.second(x, y);
    for (int x = area.x0; x < area.x1; ++x) {
        // The sum slides one column after the mean is stored. It reads second halves while first
        // halves are written, so a leaving value is the one that was added. Values 3, 6, 9 with w
        // = 1 become 3, 6, 5.
        const int64_t entering = int64_t(x) + w + 1, leaving = int64_t(x) - w;
        pixels.setFirst(x, y, roundedMean(sum, divisor));
        if (entering < area.x1) sum += pixels.second(int(entering), y);
        if (leaving >= area.x0) sum -= pixels.second(int(leaving), y);
    }
}

uint8_t KivThreeBoxBlur::finishedAlpha(uint32_t mean, const Finish& finish) {
    // Limiting the mean before the subtraction keeps the unsigned difference from wrapping below
    // 0.
    const uint32_t m = finish.invert ? kFull - std::min(mean, kFull) : mean;
    double scaled;
    if (finish.smoothness <= 0)
        scaled = m > 0 ? kFull : 0;
    else
        scaled = std::min(double(m) / finish.smoothness, double(kFull));
    return uint8_t(std::min<uint32_t>(255, uint32_t(scaled) / 128));
}

void KivThreeBoxBlur::verticalColumns(const KivEffectAlphaPixels& pixels, Area area, int x0, int x1, int w,
                                      const Finish* finish) {
    if (x1 <= x0) return;
    const uint64_t divisor = uint64_t(2) * uint64_t(w) + 1;
    // One running sum per column, so the pass can go row by row and separate column ranges share
    // no sums.
    std::vector<uint64_t> sums(std::size_t(x1 - x0), 0);
    const int lastInWindow = int(std::min<int64_t>(int64_t(area.y0) + w, area.y1 - 1));
    for (int y = area.y0; y <= lastInWindow; ++y)
        for (int x = x0; x < x1; ++x) sums[std::size_t(x - x0)] += pixels.first(x, y);
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint16_t mean = roundedMean(sums[std::size_t(x - x0)], divisor);
            if (finish)
                pixels.setResultAlpha(x, y, finishedAlpha(mean, *finish));
            else
                pixels.setSecond(x, y, mean);
        }
        const int64_t entering = int64_t(y) + w + 1, leaving = int64_t(y) - w;
        if (entering < area.y1)
            for (int x = x0; x < x1; ++x) sums[std::size_t(x - x0)] += pixels.first(x, int(entering));
        if (leaving >= area.y0)
            for (int x = x0; x < x1; ++x) sums[std::size_t(x - x0)] -= pixels.first(x, int(leaving));
    }
}
