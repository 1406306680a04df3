/*
 * Cuts cubic brush curves into polylines and blends their sample points. A node's quadratic
 * becomes a cubic segment, which is halved recursively until the flatness test, a value that is
 * not finite or the depth limit stops it. Each cut uses the same point blend, so pressure,
 * velocity and pen angles are subdivided along with the position. The angle helpers keep rotations
 * from blending the long way round. No state is kept between calls.
 */
#include "engine/brush/KivPaintSegment.h"

#include "engine/brush/KivPaintNode.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Each split quarters the distance of the control points from the chord, so 16
// levels flatten any curve that strays less than 4^16 units from its chord.
constexpr int kMaxSplitDepth = 16;

double wrapPositive(double angle) {
    // An angle already within [0, 2π) is its own remainder (fmod is exact): the
    // division is skipped for the angles of nearly every dab.
    if (angle >= 0.0 && angle < kTwoPi) return angle;
    double r = std::fmod(angle, kTwoPi);
    // fmod keeps the sign of its first argument, so a negative remainder needs one more turn: −π/2
    // becomes 3π/2.
    if (r < 0.0) r += kTwoPi;
    return r;
}

bool finite(const KivPrPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void flatten(const KivPaintSegment& segment, std::vector<KivPrPoint>& points, int depth) {
    const bool allFinite =
        finite(segment.start) && finite(segment.end) && finite(segment.startControl) && finite(segment.endControl);
    if (!allFinite || depth >= kMaxSplitDepth || KivPaintSegmentIsFlat(segment)) {
        // The start goes in only once; later pieces begin where the previous one ended, so joints
        // are not duplicated.
        if (points.empty()) points.push_back(segment.start);
        points.push_back(segment.end);
        return;
    }
    KivPaintSegment first;
    KivPaintSegment second;
    KivPaintSegmentSplit(segment, 0.5, &first, &second);
    flatten(first, points, depth + 1);
    flatten(second, points, depth + 1);
}

}  // namespace

double KivAngleWrap(double angle) {
    // Shifting by π maps [−π, π) onto the range wrapPositive covers: 3π/2 becomes 5π/2, wraps to
    // π/2 and returns as −π/2.
    return wrapPositive(angle + std::numbers::pi) - std::numbers::pi;
}

KivAngleArc KivAngleShorterArc(double from, double to) {
    const double ra = wrapPositive(from);
    double rb = wrapPositive(to);
    // These are the turns needed going up and going down. From 350° to 10° they are 20° and 340°,
    // so `to` becomes 370° and the halfway blend is 360°, wrapped to 0. An exact half turn goes
    // down.
    const double up = wrapPositive(rb - ra);
    const double down = wrapPositive(ra - rb);
    if (up < down) {
        if (ra > rb) rb += kTwoPi;
    } else {
        if (ra < rb) rb -= kTwoPi;
    }
    return {ra, rb};
}

double KivAngleInterpolate(double from, double to, double t) {
    return KivAngleShorterArc(from, to).at(t);
}

KivPrPoint KivPrPointInterpolate(const KivPrPoint& a, const KivPrPoint& b, double t) {
    return KivPrPoint{a.x + (b.x - a.x) * t,
                      a.y + (b.y - a.y) * t,
                      a.pressure + (b.pressure - a.pressure) * t,
                      a.velocity + (b.velocity - a.velocity) * t,
                      a.azimuth + (b.azimuth - a.azimuth) * t,
                      KivAngleInterpolate(a.azimuthRotation, b.azimuthRotation, t)};
}

KivPaintSegment KivPaintSegmentFromNode(const KivPaintNode* node) {
    if (!node) return KivPaintSegment{};
    KivPaintSegment segment;
    segment.start = node->inPoint();
    // Each control lies two thirds of the way from its own end to the anchor: ends 0 and 6 with
    // anchor 3 give controls 2 and 4.
    segment.startControl = KivPrPointInterpolate(node->inPoint(), node->anchorPoint(), 2.0 / 3.0);
    segment.endControl = KivPrPointInterpolate(node->outPoint(), node->anchorPoint(), 2.0 / 3.0);
    segment.end = node->outPoint();
    return segment;
}

bool KivPaintSegmentIsFlat(const KivPaintSegment& segment) {
    if (segment.start == segment.startControl && segment.endControl == segment.end) return true;
    if (segment.start == segment.end) return true;
    const float dx = float(segment.end.x - segment.start.x);
    const float dy = float(segment.end.y - segment.start.y);
    const auto offChord = [&](const KivPrPoint& c) {
        return float(std::abs((c.x - segment.end.x) * double(dy) - (c.y - segment.end.y) * double(dx)));
    };
    const float sum = offChord(segment.startControl) + offChord(segment.endControl);
    // Each offChord is a distance times the chord length, so comparing squares avoids a division
    // and a root. For a chord of 10 and distances 0.4 and 0.5, 81 <= 100 is flat.
    return sum * sum <= dx * dx + dy * dy;
}

void KivPaintSegmentSplit(const KivPaintSegment& segment, double t, KivPaintSegment* first, KivPaintSegment* second) {
    const KivPrPoint A = KivPrPointInterpolate(segment.start, segment.startControl, t);
    const KivPrPoint B = KivPrPointInterpolate(segment.startControl, segment.endControl, t);
    const KivPrPoint C = KivPrPointInterpolate(segment.endControl, segment.end, t);
    const KivPrPoint D = KivPrPointInterpolate(A, B, t);
    const KivPrPoint E = KivPrPointInterpolate(B, C, t);
    const KivPrPoint M = KivPrPointInterpolate(D, E, t);
    // The struct holds endControl before startControl, hence D before A. `first` must not point at
    // the source segment when both halves are wanted, because the source's end is read afterwards.
    if (first) *first = KivPaintSegment{segment.start, D, A, M};
    if (second) *second = KivPaintSegment{M, C, E, segment.end};
}

void KivPaintSegmentFlatten(const KivPaintSegment& segment, std::vector<KivPrPoint>& points) {
    flatten(segment, points, 0);
}
