#pragma once

// A gradient's linear ramp evaluated from its stops and midpoints alone, to
// hold the drawn ramps against.
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/presets/KivGradientPresetItem.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace gradientramp {

// The share of the way from one stop to the next, bent so that the midpoint reads a half.
inline double bend(double fraction, double midPoint) {
    if (fraction < midPoint) return 0.5 * fraction / midPoint;
    return 0.5 + 0.5 * (fraction - midPoint) / (1 - midPoint);
}
// One list read at t: the value of its stops, blended between the two around t.
template <class Stop, class Value>
inline double evaluate(const std::vector<std::shared_ptr<Stop>>& stops, double t, Value value) {
    if (stops.empty()) return 0;
    if (t <= stops.front()->position()) return value(*stops.front());
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const Stop& left = *stops[i - 1];
        const Stop& right = *stops[i];
        if (t > right.position()) continue;
        const double gap = right.position() - left.position();
        const double f = gap > 0 ? bend((t - left.position()) / gap, right.midPoint()) : 1;
        return value(left) + f * (value(right) - value(left));
    }
    return value(*stops.back());
}
// Straight RGBA at t.
inline std::array<double, 4> ramp(const KivGradientPresetItem& gradient, double t) {
    std::array<double, 4> rgba{};
    for (int c = 0; c < 3; ++c) {
        rgba[std::size_t(c)] = evaluate(gradient.colorStops(), t, [c](const KivGradientColorStop& stop) {
            const Color color = stop.colorItem() ? stop.colorItem()->color() : Color::blackColor();
            return c == 0 ? color.red() : c == 1 ? color.green() : color.blue();
        });
    }
    rgba[3] = evaluate(gradient.opacityStops(), t, [](const KivGradientOpacityStop& stop) { return stop.opacity(); });
    return rgba;
}
// Each pixel of row y against the ramp at x / (width - 1), its colour within `tolerance` levels.
inline void expectRowMatchesRamp(const QImage& image, int y, const KivGradientPresetItem& gradient,
                                 int tolerance = 2) {
    ASSERT_GT(image.width(), 1);
    int mismatches = 0;
    for (int x = 0; x < image.width(); ++x) {
        const auto expected = ramp(gradient, x / double(image.width() - 1));
        const QColor actual = image.pixelColor(x, y);
        const int levels[3] = {actual.red(), actual.green(), actual.blue()};
        for (int c = 0; c < 3; ++c)
            if (std::abs(levels[c] - int(std::lround(expected[std::size_t(c)] * 255))) > tolerance) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "of " << image.width() << " pixels";
}

}  // namespace gradientramp
