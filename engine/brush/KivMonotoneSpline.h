#pragma once

#include "platform/CGPoint.h"

#include <array>
#include <optional>
#include <vector>

// A monotone cubic spline (Fritsch and Carlson) through points added in
// increasing x, flattened into a polyline with a tolerance of one unit, from
// which y is looked up for any x. With overshoot blocking on, the curve never
// leaves the range between neighbouring points' y values: where the first fit
// overshoots, the clamped points join the input and the curve is fitted again.
class KivMonotoneSpline {
public:
    KivMonotoneSpline() = default;

    void addPoint(CGPoint point);
    // Drops the polyline and both iteration arrays.
    void invalidateFlattenedPoints();
    // The polyline, computed on first use after an invalidation; empty without points.
    const std::vector<CGPoint>& flattenedPoints();
    // Linear along the polyline; the first y left of it, the last y right of it,
    // 0 without points. Remembers the last piece, so increasing x is cheap.
    double interpolatedYValueForX(double x);

    bool blockOverdraw() const { return blockOverdraw_; }
    void setBlockOverdraw(bool block) { blockOverdraw_ = block; }
    double smoothEndings() const { return smoothEndings_; }
    void setSmoothEndings(double smooth) { smoothEndings_ = smooth; }
    const std::vector<CGPoint>& points() const { return points_; }
    // Does not invalidate.
    void setPoints(std::vector<CGPoint> points) { points_ = std::move(points); }

    // Steps of the fit, exposed for tests.
    std::vector<CGPoint> firstIterationPoints() const;
    static std::vector<double> finiteDifferences(const std::vector<CGPoint>& points);
    static double slopeWithP0(CGPoint p0, CGPoint andP1);
    static void tangents(const std::vector<CGPoint>& points, std::vector<double>& slopes);
    // Each piece as (start, start + tangent, end − tangent, end).
    static std::vector<std::array<CGPoint, 4>> outputBeziers(const std::vector<CGPoint>& points);

private:
    struct PiecePoint {
        CGPoint point;
        CGPoint pieceStart;
        CGPoint pieceEnd;
    };
    // One flattening pass over the points; during the first pass the clamped
    // overshoot points are collected into the second-iteration points.
    std::vector<CGPoint> flattenedPointsWithPoints(const std::vector<CGPoint>& points, bool firstPass);
    std::vector<CGPoint> removeUselessPointsFrom(const std::vector<CGPoint>& points) const;
    std::vector<CGPoint> mergeOriginalPointsToSecondIterationPoints(const std::vector<CGPoint>& first) const;
    double interpolate(CGPoint left, CGPoint right, double x) const;

    std::optional<std::vector<CGPoint>> flattenedPoints_;
    std::optional<std::vector<CGPoint>> secondIterationPoints_;
    std::optional<std::vector<CGPoint>> firstIterationPoints_;
    CGPoint cachedP1_ = CGPointMake(-9999, -9999);
    CGPoint cachedP2_ = CGPointMake(-9999, -9999);
    std::vector<CGPoint> points_;
    bool blockOverdraw_ = false;
    double smoothEndings_ = 0.0;
};
