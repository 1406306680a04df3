#pragma once

#include "foundation/KivPrPoint.h"

#include <vector>

class KivPaintNode;

// A cubic segment of brush points, stored as start point, end-side control
// point, start-side control point, end point. Curves are flattened into
// polylines with a tolerance of one unit (one document pixel for paint paths).
struct KivPaintSegment {
    KivPrPoint start;
    KivPrPoint endControl;
    KivPrPoint startControl;
    KivPrPoint end;
};

// a + (b − a)·t for position, pressure, velocity and azimuth; the rotation is
// blended along the shorter arc and wrapped into [−π, π).
KivPrPoint KivPrPointInterpolate(const KivPrPoint& a, const KivPrPoint& b, double t);
// The angle wrapped into [−π, π), in double precision.
double KivAngleWrap(double angle);
// The shorter-arc blend of two angles, wrapped into [−π, π) (in double precision).
double KivAngleInterpolate(double from, double to, double t);
// The two angles as KivAngleInterpolate blends them: `from` in [0, 2π) and `to`
// moved by a turn where that makes the arc between them the shorter one. Blending
// them linearly and wrapping gives KivAngleInterpolate for every t, so many blends
// of one pair pay for the unwrapping once.
struct KivAngleArc {
    double from = 0, to = 0;
    double at(double t) const { return KivAngleWrap(from + (to - from) * t); }
};
KivAngleArc KivAngleShorterArc(double from, double to);
// The degree-raised form of the node's quadratic curve; zeros for no node.
KivPaintSegment KivPaintSegmentFromNode(const KivPaintNode* node);
// Flat when the control points sit on the ends, when the ends coincide, or when
// the control points' distances from the chord add up to at most one unit.
bool KivPaintSegmentIsFlat(const KivPaintSegment& segment);
// de Casteljau at t on all six values; either half may be omitted.
void KivPaintSegmentSplit(const KivPaintSegment& segment, double t, KivPaintSegment* first, KivPaintSegment* second);
// Appends the segment's polyline: its start point when the array is empty, then
// the end point of every flat piece in order. Splitting stops at a depth no
// finite curve of document size reaches, and a segment with values that are not
// finite counts as flat, so no input can recurse without end.
void KivPaintSegmentFlatten(const KivPaintSegment& segment, std::vector<KivPrPoint>& points);
