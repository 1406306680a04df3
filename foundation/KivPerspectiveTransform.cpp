/*
 * Builds, combines, inverts and applies 3×3 projective matrices that act on column vectors. The
 * rectangle-to-quadrilateral transform is made in two steps, rectangle to unit square and unit
 * square to quadrilateral, joined by KivPerspectiveTransformConcat(). The functions take their
 * arguments by value and share no state.
 */
#include "foundation/KivPerspectiveTransform.h"

#include <cmath>

KivPerspectiveTransform KivPerspectiveTransformMakeTranslation(double tx, double ty) {
    KivPerspectiveTransform t;
    t.m02 = tx;
    t.m12 = ty;
    return t;
}

namespace {

// The unit square onto the quadrilateral: (0, 0) to p0, (1, 0) to p1, (0, 1) to p2, (1, 1) to p3.
KivPerspectiveTransform squareToQuad(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3) {
    const double x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
    // sx and sy measure how far the corners are from a parallelogram; both are 0 when p0 + p3
    // equals p1 + p2, and then an affine map is enough.
    const double sx = x0 - x1 + x3 - x2;
    const double sy = y0 - y1 + y3 - y2;
    KivPerspectiveTransform s;
    if (sx == 0.0 && sy == 0.0) {
        s.m00 = x1 - x0;
        // In a parallelogram x3 - x1 equals x2 - x0, so this is still the edge from p0 to p2.
        s.m01 = x3 - x1;
        s.m02 = x0;
        s.m10 = y1 - y0;
        s.m11 = y3 - y1;
        s.m12 = y0;
        s.m20 = 0.0;
        s.m21 = 0.0;
        s.m22 = 1.0;
        return s;
    }
    const double dx1 = x1 - x3, dx2 = x2 - x3, dy1 = y1 - y3, dy2 = y2 - y3;
    // g and h follow from the condition that (1, 1) lands on p3. Corners (0, 0), (1, 0), (0, 1),
    // (2, 2) give sx = sy = 1 and den = 1 - 4 = -3, so g = h = -1/3 and m00 = m11 = 2/3; (1, 1)
    // then has w = 1/3 and x = (2/3) / (1/3) = 2.
    const double den = dx1 * dy2 - dy1 * dx2;
    double g = 1.0, h = 1.0;
    if (den != 0.0) {
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    s.m00 = x1 - x0 + g * x1;
    s.m01 = x2 - x0 + h * x2;
    s.m02 = x0;
    s.m10 = y1 - y0 + g * y1;
    s.m11 = y2 - y0 + h * y2;
    s.m12 = y0;
    s.m20 = g;
    s.m21 = h;
    s.m22 = 1.0;
    return s;
}

}  // namespace

KivPerspectiveTransform KivPerspectiveTransformMakeRectToQuad(CGRect rect, CGPoint p0, CGPoint p1, CGPoint p2,
                                                              CGPoint p3) {
    const double sx = rect.size.width > 0.0 ? 1.0 / rect.size.width : 1.0;
    const double sy = rect.size.height > 0.0 ? 1.0 / rect.size.height : 1.0;
    KivPerspectiveTransform normalise;
    normalise.m00 = sx;
    normalise.m01 = 0.0;
    // A rectangle at x = 10 with width 200 has sx = 0.005 and m02 = -0.05, so its right edge, x =
    // 210, becomes 1.05 - 0.05 = 1.
    normalise.m02 = -rect.origin.x * sx;
    normalise.m10 = 0.0;
    normalise.m11 = sy;
    normalise.m12 = -rect.origin.y * sy;
    normalise.m20 = 0.0;
    normalise.m21 = 0.0;
    normalise.m22 = 1.0;
    return KivPerspectiveTransformConcat(normalise, squareToQuad(p0, p1, p2, p3));
}

KivPerspectiveTransform KivPerspectiveTransformTranslate(KivPerspectiveTransform t, double tx, double ty) {
    // With a projective t the offset still moves the final point by (tx, ty), because the product
    // multiplies it by t's third row, which is w.
    return KivPerspectiveTransformConcat(t, KivPerspectiveTransformMakeTranslation(tx, ty));
}

KivPerspectiveTransform KivPerspectiveTransformConcat(KivPerspectiveTransform a, KivPerspectiveTransform b) {
    KivPerspectiveTransform r;
    r.m00 = b.m00 * a.m00 + b.m01 * a.m10 + b.m02 * a.m20;
    r.m01 = b.m00 * a.m01 + b.m01 * a.m11 + b.m02 * a.m21;
    r.m02 = b.m00 * a.m02 + b.m01 * a.m12 + b.m02 * a.m22;
    r.m10 = b.m10 * a.m00 + b.m11 * a.m10 + b.m12 * a.m20;
    r.m11 = b.m10 * a.m01 + b.m11 * a.m11 + b.m12 * a.m21;
    r.m12 = b.m10 * a.m02 + b.m11 * a.m12 + b.m12 * a.m22;
    r.m20 = b.m20 * a.m00 + b.m21 * a.m10 + b.m22 * a.m20;
    r.m21 = b.m20 * a.m01 + b.m21 * a.m11 + b.m22 * a.m21;
    r.m22 = b.m20 * a.m02 + b.m21 * a.m12 + b.m22 * a.m22;
    return r;
}

bool KivPerspectiveTransformIsIdentity(KivPerspectiveTransform t) {
    return t.m00 == 1.0 && t.m01 == 0.0 && t.m02 == 0.0 && t.m10 == 0.0 && t.m11 == 1.0 && t.m12 == 0.0 &&
           t.m20 == 0.0 && t.m21 == 0.0 && t.m22 == 1.0;
}

bool KivPerspectiveTransformIsAffine(KivPerspectiveTransform t) {
    return std::fabs(t.m20) < 1e-8 && std::fabs(t.m21) < 1e-8;
}

CGAffineTransform KivPerspectiveTransformGetAffineTransform(KivPerspectiveTransform t) {
    // CGAffineTransform takes its fields column by column, so m10 comes before m01. Nothing is
    // divided by m22, so the result matches t only when the third row is 0, 0, 1.
    return CGAffineTransformMake(t.m00, t.m10, t.m01, t.m11, t.m02, t.m12);
}

KivPerspectiveTransform KivPerspectiveTransformMakeWithAffineTransform(CGAffineTransform t) {
    KivPerspectiveTransform r;
    r.m00 = t.a;
    r.m01 = t.c;
    r.m02 = t.tx;
    r.m10 = t.b;
    r.m11 = t.d;
    r.m12 = t.ty;
    r.m20 = 0.0;
    r.m21 = 0.0;
    r.m22 = 1.0;
    return r;
}

CGPoint KivPerspectiveTransformApplyToPoint(KivPerspectiveTransform t, double x, double y) {
    const double w = t.m20 * x + t.m21 * y + t.m22;
    const double nx = t.m00 * x + t.m01 * y + t.m02;
    const double ny = t.m10 * x + t.m11 * y + t.m12;
    if (w == 0.0) return CGPointMake(nx, ny);
    const double inverseW = 1.0 / w;
    return CGPointMake(nx * inverseW, ny * inverseW);
}

KivPerspectiveTransform KivPerspectiveTransformInvert(KivPerspectiveTransform t) {
    const double det = t.m00 * (t.m11 * t.m22 - t.m12 * t.m21) - t.m10 * (t.m01 * t.m22 - t.m02 * t.m21) +
                       t.m20 * (t.m01 * t.m12 - t.m02 * t.m11);
    if (det == 0.0) return t;
    KivPerspectiveTransform r;
    // The inverse is the adjugate divided by the determinant, with signs alternating like a
    // chessboard. For a translation by 5 in x, det is 1 and m02 becomes 0 · 0 - 5 · 1 = -5.
    r.m00 = (t.m11 * t.m22 - t.m12 * t.m21) / det;
    r.m01 = -(t.m01 * t.m22 - t.m02 * t.m21) / det;
    r.m02 = (t.m01 * t.m12 - t.m02 * t.m11) / det;
    r.m10 = -(t.m10 * t.m22 - t.m12 * t.m20) / det;
    r.m11 = (t.m00 * t.m22 - t.m02 * t.m20) / det;
    r.m12 = -(t.m00 * t.m12 - t.m02 * t.m10) / det;
    r.m20 = (t.m10 * t.m21 - t.m11 * t.m20) / det;
    r.m21 = -(t.m00 * t.m21 - t.m01 * t.m20) / det;
    r.m22 = (t.m00 * t.m11 - t.m01 * t.m10) / det;
    return r;
}
