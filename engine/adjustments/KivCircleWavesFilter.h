#pragma once

#include "engine/adjustments/KivCenteredDistortFilter.h"

// "Circle Waves...": turns concentric rings of the area alternately one way
// and the other, "Count" waves (1 to 100, 10 by default) across the radius, by
// at most "Angle" (−π to π radians, π/6 by default), fading towards the rim.
class KivCircleWavesFilter : public KivCenteredDistortFilter {
public:
    static constexpr double kMaxAngle = 3.1415927;
    static constexpr double kDefaultAngle = 0.5235988;
    static constexpr double kMinCount = 1;
    static constexpr double kMaxCount = 100;
    static constexpr double kDefaultCount = 10;

    KivCircleWavesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Circle Waves..."); }
    QString controllerName() const override { return QStringLiteral("MVCircleWavesFilterController"); }
    double angle() const { return value(); }
    void setAngle(double angle) { setValue(angle); }
    double count() const { return secondValue(); }
    void setCount(double count) { setSecondValue(count); }
};
