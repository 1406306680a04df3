#pragma once

// What the free transform tool's files share: the handles' order, the "mode"
// values, and the plane geometry the frame is reshaped with.
#include "platform/CGPoint.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace kivfreetransform {

enum Corner { TL = 0, TR = 1, BL = 2, BR = 3 };
enum Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
// The two corners of each edge, in the edge order above.
inline constexpr int kEdgeCorners[4][2] = {{TL, BL}, {TR, BR}, {TL, TR}, {BL, BR}};
// The two edges at each corner, in the corner order above.
inline constexpr int kCornerEdges[4][2] = {{Top, Left}, {Top, Right}, {Bottom, Left}, {Bottom, Right}};
// The "mode" values.
enum Mode { ModeScale = 1, ModeRotate = 2, ModeMove = 3, ModeSkew = 4, ModePerspective = 5, ModeFree = 6 };

inline int otherCornerOfEdge(int edge, int corner) { return kEdgeCorners[edge][0] == corner ? kEdgeCorners[edge][1] : kEdgeCorners[edge][0]; }
inline int otherEdgeOfCorner(int corner, int edge) { return kCornerEdges[corner][0] == edge ? kCornerEdges[corner][1] : kCornerEdges[corner][0]; }
inline constexpr double kPi = std::numbers::pi;

inline CGPoint add(CGPoint a, CGPoint b) { return CGPointMake(a.x + b.x, a.y + b.y); }
inline CGPoint sub(CGPoint a, CGPoint b) { return CGPointMake(a.x - b.x, a.y - b.y); }
inline CGPoint mul(CGPoint a, double k) { return CGPointMake(a.x * k, a.y * k); }
inline double cross(CGPoint u, CGPoint v) { return u.x * v.y - u.y * v.x; }
inline double dot(CGPoint u, CGPoint v) { return u.x * v.x + u.y * v.y; }
inline float lengthF(CGPoint v) {
    const float x = static_cast<float>(v.x), y = static_cast<float>(v.y);
    return std::sqrt(x * x + y * y);
}
inline CGPoint rotated(CGPoint v, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    return CGPointMake(c * v.x - s * v.y, s * v.x + c * v.y);
}
inline CGPoint rotatedAbout(CGPoint p, CGPoint centre, double theta) { return add(centre, rotated(sub(p, centre), theta)); }
inline bool isFinitePoint(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Where the line through p with direction r meets the line through q with
// direction s; (0, 0) for parallel lines.
inline CGPoint lineCrossing(CGPoint p, CGPoint r, CGPoint q, CGPoint s) {
    const double d = cross(r, s);
    if (d == 0 || !std::isfinite(d)) return CGPointZero;
    return add(p, mul(r, cross(sub(q, p), s) / d));
}

// Where segment a0–a1 crosses segment b0–b1, if it does.
inline std::optional<CGPoint> segmentCrossing(CGPoint a0, CGPoint a1, CGPoint b0, CGPoint b1) {
    const CGPoint r = sub(a1, a0), s = sub(b1, b0);
    const double d = cross(r, s);
    if (d == 0) return std::nullopt;
    const double t = cross(sub(b0, a0), s) / d, u = cross(sub(b0, a0), r) / d;
    if (t < 0 || t > 1 || u < 0 || u > 1) return std::nullopt;
    return add(a0, mul(r, t));
}

// The orthogonal projection of p onto the line a–b; a when a = b.
inline CGPoint projectOnLine(CGPoint p, CGPoint a, CGPoint b) {
    const CGPoint ab = sub(b, a);
    const double l2 = dot(ab, ab);
    return l2 > 0 ? add(a, mul(ab, dot(sub(p, a), ab) / l2)) : a;
}

// An angle brought into [−π, π).
inline double wrapAngle(double a) {
    double r = std::fmod(a + kPi, 2 * kPi);
    if (r < 0) r += 2 * kPi;
    return r - kPi;
}

}  // namespace kivfreetransform
