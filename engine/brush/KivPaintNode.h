#pragma once

#include "foundation/KivPrPoint.h"

#include <QString>

#include <memory>

// One smoothed node of a freehand stroke: the quadratic Bézier curve from
// `inPoint` to `outPoint` with `anchorPoint` (the smoothed sample) as its
// control point. All six values of a point follow the curve, not only x and y.
class KivPaintNode {
public:
    KivPaintNode() = default;
    // All four points at `point`.
    static std::shared_ptr<KivPaintNode> bezierNodeWithAnchorPoint(const KivPrPoint& point);
    // The three named points; the predicted anchor stays zero.
    static std::shared_ptr<KivPaintNode> bezierNodeWithInPoint(const KivPrPoint& inPoint,
                                                               const KivPrPoint& anchorPoint,
                                                               const KivPrPoint& outPoint);

    std::shared_ptr<KivPaintNode> copy() const { return std::make_shared<KivPaintNode>(*this); }
    QString description() const;

    const KivPrPoint& inPoint() const { return inPoint_; }
    void setInPoint(const KivPrPoint& point) { inPoint_ = point; }
    const KivPrPoint& anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const KivPrPoint& point) { anchorPoint_ = point; }
    const KivPrPoint& predictedAnchorPoint() const { return predictedAnchorPoint_; }
    void setPredictedAnchorPoint(const KivPrPoint& point) { predictedAnchorPoint_ = point; }
    const KivPrPoint& outPoint() const { return outPoint_; }
    void setOutPoint(const KivPrPoint& point) { outPoint_ = point; }

#define KIV_PAINT_NODE_SCALAR(point, Point, field, Field)                       \
    float point##Field() const { return float(point##Point_.field); }           \
    void set##Point##Field(float value) { point##Point_.field = double(value); }
#define KIV_PAINT_NODE_SCALARS(point, Point)                                  \
    KIV_PAINT_NODE_SCALAR(point, Point, pressure, Pressure)                   \
    KIV_PAINT_NODE_SCALAR(point, Point, velocity, Velocity)                   \
    KIV_PAINT_NODE_SCALAR(point, Point, azimuth, Azimuth)                     \
    KIV_PAINT_NODE_SCALAR(point, Point, azimuthRotation, AzimuthRotation)
    KIV_PAINT_NODE_SCALARS(in, In)
    KIV_PAINT_NODE_SCALARS(anchor, Anchor)
    KIV_PAINT_NODE_SCALARS(out, Out)
#undef KIV_PAINT_NODE_SCALARS
#undef KIV_PAINT_NODE_SCALAR

private:
    KivPrPoint inPoint_;
    KivPrPoint anchorPoint_;
    KivPrPoint predictedAnchorPoint_;
    KivPrPoint outPoint_;
};
