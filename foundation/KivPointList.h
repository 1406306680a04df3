#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <vector>

// Ordered lists of points, in whatever space the caller works in. A list used as a
// polygon is closed: the last point joins the first. Every function returns a new
// list and leaves its input alone.
using KivPointList = std::vector<CGPoint>;

// The corners in corner order: top-left, top-right, bottom-left, bottom-right (y
// growing downwards), the order KivPerspectiveTransformMakeRectToQuad takes.
KivPointList KivPointsFromRect(CGRect rect);
KivPointList KivPointsFromFourPoints(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3);
// The corners in ring order (around the rectangle), for use as a polygon.
KivPointList KivPolygonFromRect(CGRect rect);

KivPointList KivPointsApplyAffineTransform(const KivPointList& points, CGAffineTransform t);
KivPointList KivPointsApplyPerspectiveTransform(const KivPointList& points, KivPerspectiveTransform t);
// Every point moved by (-dx, -dy).
KivPointList KivPointsOffset(const KivPointList& points, double dx, double dy);

// The smallest rectangle holding every point; the zero rectangle for an empty list.
CGRect KivPointsBoundingRect(const KivPointList& points);

// Whether `point` lies inside the polygon or on its boundary, for any simple
// polygon (convex or not) and either direction of its vertices. Fewer than three
// points make no polygon: false.
bool KivPointInPolygon(const KivPointList& polygon, CGPoint point);

// Points that bound the overlap of polygons `a` and `b`: the crossings of their
// edges, then a's vertices inside b, then b's vertices inside a. A set of points
// (possibly repeated), not a ring; empty when the polygons do not overlap.
KivPointList KivPolygonIntersectionPoints(const KivPointList& a, const KivPointList& b);
