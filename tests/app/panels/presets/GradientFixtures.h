#pragma once

// What the gradient screens' tests share: the colour screens' setting plus the
// gradients library and the gradient settings at their defaults, gradients
// made from stop lists, and an evaluation of a gradient's ramp written from
// the stops alone (GradientRamp.h), to hold the drawn ramps against.
#include "ColorFixtures.h"
#include "GradientRamp.h"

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

    static void expectRowMatchesRamp(const QImage& image, int y, const KivGradientPresetItem& gradient,
                                     int tolerance = 2) {
        gradientramp::expectRowMatchesRamp(image, y, gradient, tolerance);
    }
    // The point of a slider over a value, halfway down it.
    static QPoint pointOf(const MVMultiSlider& slider, double value) {
        const QRectF track = slider.trackFrame();
        return QPointF(track.left() + value * track.width(), slider.height() / 2.0).toPoint();
    }
};

}  // namespace gradientfixtures
