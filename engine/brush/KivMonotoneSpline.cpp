/*
 * Draws a smooth curve through given points without overshooting between them, and reads y for a
 * given x from it. flattenedPoints() adds end points where needed, has outputBeziers() build cubic
 * pieces from limited slopes, and flattens them to a polyline. Where blockOverdraw_ has to pull
 * points back into their piece's y range, those points join the originals as knots for a second
 * pass. The result is kept until invalidateFlattenedPoints() drops it, and
 * interpolatedYValueForX() also remembers the last piece it used. The first pass takes the points
 * in the order added, so they should arrive by ascending x.
 */
#include "engine/brush/KivMonotoneSpline.h"

#include "engine/brush/KivPaintSegment.h"

#include <algorithm>
#include <cmath>

namespace {

KivPrPoint brushPoint(CGPoint p) {
    return KivPrPointMakeWithPoint(p.x, p.y);
}

}  // namespace

void KivMonotoneSpline::addPoint(CGPoint point) {
    points_.push_back(point);
    invalidateFlattenedPoints();
}

void KivMonotoneSpline::invalidateFlattenedPoints() {
    flattenedPoints_.reset();
    secondIterationPoints_.reset();
    firstIterationPoints_.reset();
}

std::vector<CGPoint> KivMonotoneSpline::firstIterationPoints() const {
    std::vector<CGPoint> points = points_;
    if (points.size() >= 2 && smoothEndings_ != 0.0) {
        const CGPoint first = points.front();
        const CGPoint last = points.back();
        // The extra points lie 1 to the outside at the same height, so the slope towards them is 0
        // and tangents() flattens the curve at both real ends. For a first point (0, 5) the added
        // one is (−1, 5).
        points.insert(points.begin(), CGPointMake(first.x - 1.0, first.y));
        points.push_back(CGPointMake(last.x + 1.0, last.y));
    } else if (points.size() == 1) {
        // A lone point is doubled because outputBeziers() needs two points to make a piece.
        points.push_back(points.front());
    }
    return points;
}

double KivMonotoneSpline::slopeWithP0(CGPoint p0, CGPoint p1) {
    // Points with equal x give an infinite or NaN slope here; tangents() catches it and uses 0.
    return (p1.y - p0.y) / (p1.x - p0.x);
}

std::vector<double> KivMonotoneSpline::finiteDifferences(const std::vector<CGPoint>& points) {
    const std::size_t n = points.size();
    std::vector<double> m(n, 0.0);
    if (n < 2) return m;
    // The ends have one neighbour and take its slope; inner points average both sides. For (0,0),
    // (1,1), (2,4) the slopes are 1, 2 and 3.
    m[0] = slopeWithP0(points[0], points[1]);
    for (std::size_t i = 1; i + 1 < n; ++i)
        m[i] = (slopeWithP0(points[i - 1], points[i]) + slopeWithP0(points[i], points[i + 1])) / 2.0;
    m[n - 1] = slopeWithP0(points[n - 2], points[n - 1]);
    return m;
}

void KivMonotoneSpline::tangents(const std::vector<CGPoint>& points, std::vector<double>& m) {
    // Runs left to right in place, so a slope already lowered for one piece is what the next piece
    // starts from.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double d = slopeWithP0(points[i], points[i + 1]);
        // A nearly level or vertical piece gets flat tangents at both ends, which also keeps d out
        // of the divisions below.
        if (std::abs(d) < 1e-6 || !std::isfinite(d) || !std::isfinite(m[i]) || !std::isfinite(m[i + 1])) {
            m[i] = m[i + 1] = 0.0;
            continue;
        }
        const double a = m[i] / d;
        const double b = m[i + 1] / d;
        const double s = a * a + b * b;
        // Limits the pair of slopes, relative to d, to a circle of radius 3, the usual condition
        // for a monotone cubic. With d = 1 and slopes 4 and 3, s is 25 and tau 0.6, giving 2.4 and
        // 1.8.
        if (s > 9.0) {
            const double tau = 3.0 * d / std::sqrt(s);
            m[i] = a * tau;
            m[i + 1] = b * tau;
        }
    }
}

std::vector<std::array<CGPoint, 4>> KivMonotoneSpline::outputBeziers(const std::vector<CGPoint>& points) {
    const std::size_t n = points.size();
    std::vector<std::array<CGPoint, 4>> beziers;
    if (n < 2) return beziers;
    std::vector<double> m = finiteDifferences(points);
    tangents(points, m);
    std::vector<CGPoint> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The handle's x length is a sixth of the distance between the neighbours, shortened for
        // steep slopes. With neighbours at x = 0 and 6, slope 0 gives the handle (1, 0) and slope
        // 1 gives (0.5, 0.5).
        const double u =
            (points[std::min(i + 1, n - 1)].x - points[i == 0 ? 0 : i - 1].x) / (6.0 * (1.0 + m[i] * m[i]));
        t[i] = CGPointMake(u, m[i] * u);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        beziers.push_back({points[i], CGPointMake(points[i].x + t[i].x, points[i].y + t[i].y),
                           CGPointMake(points[i + 1].x - t[i + 1].x, points[i + 1].y - t[i + 1].y), points[i + 1]});
    }
    return beziers;
}

std::vector<CGPoint> KivMonotoneSpline::flattenedPointsWithPoints(const std::vector<CGPoint>& points,
                                                                  bool firstPass) {
    std::vector<PiecePoint> flat;
    std::vector<KivPrPoint> polyline;
    for (const auto& piece : outputBeziers(points)) {
        const KivPaintSegment segment{brushPoint(piece[0]), brushPoint(piece[2]), brushPoint(piece[1]),
                                      brushPoint(piece[3])};
        // Flattening appends to the shared polyline, so this index marks where the piece's own
        // points begin and lets them be tagged with its ends.
        const std::size_t before = polyline.size();
        KivPaintSegmentFlatten(segment, polyline);
        for (std::size_t i = before; i < polyline.size(); ++i)
            flat.push_back({CGPointMake(polyline[i].x, polyline[i].y), piece[0], piece[3]});
    }
    std::vector<CGPoint> result;
    result.reserve(flat.size());
    for (PiecePoint p : flat) {
        if (blockOverdraw_) {
            const double lo = std::min(p.pieceStart.y, p.pieceEnd.y);
            const double hi = std::max(p.pieceStart.y, p.pieceEnd.y);
            // In a piece running from y = 0 to 10, a point at 10.4 is set to 10 and, in the first
            // pass, recorded as a knot for the second. Points within the range have only their x
            // clamped.
            if (p.point.y < lo || p.point.y > hi) {
                p.point.y = p.point.y < lo ? lo : hi;
                if (firstPass && secondIterationPoints_) secondIterationPoints_->push_back(p.point);
            } else {
                p.point.x = std::clamp(p.point.x, std::min(p.pieceStart.x, p.pieceEnd.x),
                                       std::max(p.pieceStart.x, p.pieceEnd.x));
            }
        }
        result.push_back(p.point);
    }
    return result;
}

std::vector<CGPoint> KivMonotoneSpline::removeUselessPointsFrom(const std::vector<CGPoint>& points) const {
    const std::ptrdiff_t n = std::ptrdiff_t(points.size());
    // The end points are kept; with smooth endings the real ends beside the added points are kept
    // too. Signed indices let the loop do nothing for very short lists.
    const std::ptrdiff_t from = smoothEndings_ != 0.0 ? 2 : 1;
    const std::ptrdiff_t to = smoothEndings_ != 0.0 ? n - 3 : n - 2;
    std::vector<bool> useless(points.size(), false);
    for (std::ptrdiff_t i = from; i <= to; ++i) {
        const CGPoint& p = points[std::size_t(i)];
        const CGPoint& prev = points[std::size_t(i - 1)];
        const CGPoint& next = points[std::size_t(i + 1)];
        // Drops the earlier of two equal points and the middle of a level or upright run.
        // Neighbours come from the input list, so earlier removals don't affect the test.
        useless[std::size_t(i)] = p == next || (p.y == prev.y && p.y == next.y) || (p.x == prev.x && p.x == next.x);
    }
    std::vector<CGPoint> kept;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!useless[i]) kept.push_back(points[i]);
    return kept;
}

std::vector<CGPoint> KivMonotoneSpline::mergeOriginalPointsToSecondIterationPoints(
    const std::vector<CGPoint>& first) const {
    std::vector<CGPoint> merged = *secondIterationPoints_;
    merged.insert(merged.end(), first.begin(), first.end());
    // The sort is stable, so at equal x the clipped points stay ahead of the originals.
    std::stable_sort(merged.begin(), merged.end(), [](CGPoint a, CGPoint b) { return a.x < b.x; });
    return removeUselessPointsFrom(merged);
}

const std::vector<CGPoint>& KivMonotoneSpline::flattenedPoints() {
    if (flattenedPoints_) return *flattenedPoints_;
    firstIterationPoints_ = firstIterationPoints();
    // The list must exist before the first pass, which records clipped points only when it is set.
    secondIterationPoints_.emplace();
    std::vector<CGPoint> polyline = flattenedPointsWithPoints(*firstIterationPoints_, true);
    if (!secondIterationPoints_->empty()) {
        secondIterationPoints_ = removeUselessPointsFrom(*secondIterationPoints_);
        secondIterationPoints_ = mergeOriginalPointsToSecondIterationPoints(*firstIterationPoints_);
        polyline = flattenedPointsWithPoints(*secondIterationPoints_, false);
    } else {
        secondIterationPoints_.reset();
    }
    flattenedPoints_ = removeUselessPointsFrom(polyline);
    return *flattenedPoints_;
}

double KivMonotoneSpline::interpolate(CGPoint left, CGPoint right, double x) const {
    const double span = right.x - left.x;
    // A zero span yields the left point's y. Otherwise, from (0, 10) to (4, 20), x = 1 has weight
    // 0.25 and gives 12.5.
    const double weight = span == 0.0 ? 0.0 : (x - left.x) / span;
    return left.y + weight * (right.y - left.y);
}

double KivMonotoneSpline::interpolatedYValueForX(double x) {
    // The interval is open on the left and closed on the right, like the search below, which takes
    // the first point with x <= p.x.
    if (flattenedPoints_ && cachedP2_.x < x && x <= cachedP1_.x) return interpolate(cachedP2_, cachedP1_, x);
    if (!flattenedPoints_) {
        cachedP1_ = cachedP2_ = CGPointMake(-9999, -9999);
    }
    const std::vector<CGPoint>& polyline = flattenedPoints();
    if (polyline.empty()) return 0.0;
    if (polyline.size() == 1) return polyline.front().y;
    // For an x at or before the first point, prev and p are the same point, so its y is returned;
    // past the last point the curve stays at the last y.
    CGPoint prev = polyline.front();
    for (const CGPoint& p : polyline) {
        if (x <= p.x) {
            cachedP1_ = p;
            cachedP2_ = prev;
            return interpolate(prev, p, x);
        }
        prev = p;
    }
    return polyline.back().y;
}
