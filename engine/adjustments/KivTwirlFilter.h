#pragma once

#include "engine/adjustments/KivCenteredDistortFilter.h"

// "Twirl...": turns the pixels of the area about its centre by an angle that
// is largest there and falls to none on the area's rim. The angle in radians
// runs from −4π to 4π, π by default.
class KivTwirlFilter : public KivCenteredDistortFilter {
public:
    static constexpr double kMaxAngle = 12.566371;
    static constexpr double kDefaultAngle = 3.1415927;

    KivTwirlFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Twirl..."); }
    QString controllerName() const override { return QStringLiteral("MVTwirlFilterController"); }
    double angle() const { return value(); }
    void setAngle(double angle) { setValue(angle); }
};
