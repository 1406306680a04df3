#pragma once

#include "engine/adjustments/KivCenteredDistortFilter.h"

// "Pinch...": pulls the pixels of the area towards its centre (a positive
// amount) or pushes them out (negative); the amount runs from −1 to 1, 0.5 by
// default.
class KivPinchFilter : public KivCenteredDistortFilter {
public:
    static constexpr double kMinAmount = -1.0;
    static constexpr double kMaxAmount = 1.0;
    static constexpr double kDefaultAmount = 0.5;

    KivPinchFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Pinch..."); }
    QString controllerName() const override { return QStringLiteral("MVPinchFilterController"); }
    double amount() const { return value(); }
    void setAmount(double amount) { setValue(amount); }
};
