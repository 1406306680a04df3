#pragma once

#include <QString>

// One stop of a gradient: its place on the ramp (0 start, 1 end) and the
// fraction of the segment ending here, from the previous stop of the same list,
// at which the blend towards it is half way (0.5 leaves the segment even; the
// first stop's midpoint has no effect).
class KivGradientStop {
public:
    KivGradientStop(float position, float midPoint) : position_(position), midPoint_(midPoint) {}
    virtual ~KivGradientStop() = default;
    KivGradientStop(const KivGradientStop&) = delete;
    KivGradientStop& operator=(const KivGradientStop&) = delete;

    float position() const { return position_; }
    void setPosition(float position) { position_ = position; }
    float midPoint() const { return midPoint_; }
    void setMidPoint(float midPoint) { midPoint_ = midPoint; }

    virtual QString description() const;
    virtual void cleanup() {}

private:
    float position_;
    float midPoint_;
};
