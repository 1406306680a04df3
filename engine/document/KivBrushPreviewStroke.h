#pragma once

#include "foundation/KivPrPoint.h"
#include "platform/CGSize.h"

#include <vector>

// The one stroke every brush preview paints, fixed by the preview's size so
// that a brush always looks the same at a size: an S-shaped curve of 151 points
// swinging four times between two envelopes (denser towards the start), with
// the pressure ramping up over the first quarter and down over the last. The
// tip is painted at most `tipSize` across; the stroke keeps `margin` from every
// edge.
class KivBrushPreviewStroke {
public:
    static constexpr int kPointCount = 151;

    explicit KivBrushPreviewStroke(CGSize size);

    int tipSize() const { return tipSize_; }
    int margin() const { return margin_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }
    float middle() const { return middle_; }
    // Each point: x, y, pressure, velocity 1, azimuth pi/2, azimuth rotation 0.
    const std::vector<KivPrPoint>& points() const { return points_; }
    // The length the dynamics take as the stroke's whole length.
    float fullLength() const { return fullLength_; }
    // The direction of the first step, in radians.
    float initialDirection() const { return initialDirection_; }

private:
    int tipSize_ = 0;
    int margin_ = 0;
    int right_ = 0;
    int bottom_ = 0;
    float middle_ = 0;
    std::vector<KivPrPoint> points_;
    float fullLength_ = 0;
    float initialDirection_ = 0;
};
