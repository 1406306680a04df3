#pragma once

// What the gradient screens' tests share: the colour screens' setting plus the
// gradients library and the gradient settings at their defaults, gradients
// made from stop lists, and an evaluation of a gradient's ramp written from
// the stops alone, to hold the drawn ramps against.
#include "ColorFixtures.h"

#include "app/controls/MVMultiSlider.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivGradientsPresetContainer.h"

#include <QImage>

#include <array>
#include <vector>

namespace gradientfixtures {

struct ColorStop {
    double position;
    std::array<double, 3> rgb;
    float midPoint = 0.5f;
};
struct OpacityStop {
    double position;
    double opacity;
    float midPoint = 0.5f;
};

class GradientTest : public colorfixtures::ColorTest {
protected:
    void SetUp() override {
        ColorTest::SetUp();
        for (const QString& key : {MVSettingGradientEditorViewKey, MVSettingShowMidPointsInGradientEditor})
            MVSettings::removeObjectForKey(key);
        KivGradientPresetItem::registerClass();
        KivGradientsPresetContainer::registerGradientsLibrary();
    }

    // Linear (not smooth), the stops in the order given.
    static std::shared_ptr<KivGradientPresetItem> makeGradient(const std::vector<ColorStop>& colors,
                                                               const std::vector<OpacityStop>& opacities) {
        KivGradientPresetItem::ColorStops colorStops;
        for (const ColorStop& c : colors) {
            auto stop = std::make_shared<KivGradientColorStop>(
                c.position, KivColorPresetItem::colorWithRed(c.rgb[0], c.rgb[1], c.rgb[2]));
            stop->setMidPoint(c.midPoint);
            colorStops.push_back(stop);
        }
        KivGradientPresetItem::OpacityStops opacityStops;
        for (const OpacityStop& o : opacities) {
            auto stop = std::make_shared<KivGradientOpacityStop>(o.position, o.opacity);
            stop->setMidPoint(o.midPoint);
            opacityStops.push_back(stop);
        }
        auto gradient = KivGradientPresetItem::initWithOpacityStops(opacityStops, colorStops);
        gradient->properties()->setBool(false, QStringLiteral("smooth"));
        return gradient;
    }

    // The share of the way from one stop to the next, bent so that the midpoint reads a half.
    static double bend(double fraction, double midPoint) {
        if (fraction < midPoint) return 0.5 * fraction / midPoint;
        return 0.5 + 0.5 * (fraction - midPoint) / (1 - midPoint);
    }
    // One list read at t: the value of its stops, blended between the two around t.
    template <class Stop, class Value>
    static double evaluate(const std::vector<std::shared_ptr<Stop>>& stops, double t, Value value) {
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
    static std::array<double, 4> ramp(const KivGradientPresetItem& gradient, double t) {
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
    static void expectRowMatchesRamp(const QImage& image, int y, const KivGradientPresetItem& gradient,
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
    // The point of a slider over a value, halfway down it.
    static QPoint pointOf(const MVMultiSlider& slider, double value) {
        const QRectF track = slider.trackFrame();
        return QPointF(track.left() + value * track.width(), slider.height() / 2.0).toPoint();
    }
};

}  // namespace gradientfixtures
