/*
 * Builds and maps point lists and finds where closed polygons overlap. The mapping functions keep
 * the order of the points, so a ring stays a ring. The overlap search first intersects the edges
 * pair by pair, then relies on the containment test for the vertices, which counts a boundary
 * point as inside. Nothing is kept between calls.
 */
#include "foundation/KivPointList.h"

#include <algorithm>

// The second and third corners are diagonal to each other: x 1, y 2, w 3, h 4 gives (1,2), (4,2),
// (1,6), (4,6). Joined in that order the edges would cross, so polygon tests need
// KivPolygonFromRect.
KivPointList KivPointsFromRect(CGRect rect) {
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    return {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
}

KivPointList KivPointsFromFourPoints(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3) { return {p0, p1, p2, p3}; }

KivPointList KivPolygonFromRect(CGRect rect) {
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

KivPointList KivPointsApplyAffineTransform(const KivPointList& points, CGAffineTransform t) {
    KivPointList result;
    result.reserve(points.size());
    for (const CGPoint& p : points) result.push_back(CGPointApplyAffineTransform(p, t));
    return result;
}

KivPointList KivPointsApplyPerspectiveTransform(const KivPointList& points, KivPerspectiveTransform t) {
    KivPointList result;
    result.reserve(points.size());
    for (const CGPoint& p : points) result.push_back(KivPerspectiveTransformApplyToPoint(t, p.x, p.y));
    return result;
}

KivPointList KivPointsOffset(const KivPointList& points, double dx, double dy) {
    KivPointList result;
    result.reserve(points.size());
    for (const CGPoint& p : points) result.push_back({p.x - dx, p.y - dy});
    return result;
}

CGRect KivPointsBoundingRect(const KivPointList& points) {
    if (points.empty()) return CGRectMake(0, 0, 0, 0);
    // Seeded from the first point, because zero would stretch the result to the origin: (3,4) and
    // (5,9) give origin (3,4), size 2 by 5.
    double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
    for (const CGPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool KivPointInPolygon(const KivPointList& polygon, CGPoint point) {
    const std::size_t n = polygon.size();
    if (n < 3) return false;
    // Even-odd rule: count the edges that cross the horizontal ray to the right of
    // the point. The side of each edge is read from one cross product, so the
    // boundary test and the crossing test agree exactly.
    bool inside = false;
    // j trails i and starts at the last vertex, so the closing edge is tested first.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const CGPoint a = polygon[j];
        const CGPoint b = polygon[i];
        const double cross = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
        if (cross == 0.0 && point.x >= std::min(a.x, b.x) && point.x <= std::max(a.x, b.x) &&
            point.y >= std::min(a.y, b.y) && point.y <= std::max(a.y, b.y)) {
            return true;  // on the boundary
        }
        // A vertex level with the ray counts as not above it, so an outline passing through the
        // ray at a vertex is counted once, and horizontal edges not at all.
        if ((a.y > point.y) != (b.y > point.y)) {
            // Edge (4,0) to (4,4) with point (2,2) gives cross 8: the edge lies to the right, so
            // inside flips.
            const bool pointLeftOfUpwardEdge = b.y > a.y ? cross > 0.0 : cross < 0.0;
            if (pointLeftOfUpwardEdge) inside = !inside;
        }
    }
    return inside;
}

KivPointList KivPolygonIntersectionPoints(const KivPointList& a, const KivPointList& b) {
    KivPointList result;
    const std::size_t na = a.size(), nb = b.size();
    for (std::size_t k = 0; k < na; ++k) {
        const CGPoint p = a[k];
        const CGPoint p2 = a[(k + 1) % na];
        const double ax = p2.x - p.x, ay = p2.y - p.y;
        for (std::size_t m = 0; m < nb; ++m) {
            const CGPoint q = b[m];
            const CGPoint q2 = b[(m + 1) % nb];
            const double bx = q2.x - q.x, by = q2.y - q.y;
            const double d = bx * ay - by * ax;
            // Parallel or zero-length edges have no single crossing, and d is a divisor below.
            if (d == 0.0) continue;
            // s / d and t / d are the fractions along a's and b's edges where their lines meet.
            // Edge (0,0)-(4,0) against (2,-1)-(2,3) has d -16, s -8, t -4: fractions 0.5 and 0.25,
            // point (2,0).
            const double s = bx * (q.y - p.y) - by * (q.x - p.x);
            const double t = ax * (q.y - p.y) - ay * (q.x - p.x);
            const bool meet = d > 0.0 ? (s >= 0.0 && s <= d && t >= 0.0 && t <= d)
                                      : (s > d && s < 0.0 && t > d && t < 0.0);
            if (meet) result.push_back({q.x + (t / d) * bx, q.y + (t / d) * by});
        }
    }
    // Needed also when one polygon lies wholly inside the other and no edges cross.
    for (const CGPoint& vertex : a) {
        if (KivPointInPolygon(b, vertex)) result.push_back(vertex);
    }
    for (const CGPoint& vertex : b) {
        if (KivPointInPolygon(a, vertex)) result.push_back(vertex);
    }
    return result;
}
