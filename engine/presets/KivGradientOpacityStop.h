#pragma once

#include "engine/presets/KivGradientStop.h"

// An opacity stop of a gradient: 0 transparent to 1 opaque.
class KivGradientOpacityStop : public KivGradientStop {
public:
    // Midpoint 0.5.
    KivGradientOpacityStop(double position, double opacity) : KivGradientStop(float(position), 0.5f), opacity_(opacity) {}

    double opacity() const { return opacity_; }
    void setOpacity(double opacity) { opacity_ = opacity; }

    QString description() const override;

private:
    double opacity_;
};
