#pragma once

#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

// A projective transform of the plane: a 3×3 matrix stored row by row. A point
// (x, y) maps to ((m00·x + m01·y + m02) / w, (m10·x + m11·y + m12) / w) with
// w = m20·x + m21·y + m22. A default-made transform is the identity.
struct KivPerspectiveTransform {
    double m00 = 1.0, m01 = 0.0, m02 = 0.0;
    double m10 = 0.0, m11 = 1.0, m12 = 0.0;
    double m20 = 0.0, m21 = 0.0, m22 = 1.0;

    friend bool operator==(const KivPerspectiveTransform&, const KivPerspectiveTransform&) = default;
};

inline constexpr KivPerspectiveTransform KivPerspectiveTransformIdentity{};

KivPerspectiveTransform KivPerspectiveTransformMakeTranslation(double tx, double ty);

// The transform that maps the corners of `rect` in corner order (top-left,
// top-right, bottom-left, bottom-right) onto p0, p1, p2 and p3. A side of zero or
// negative length is not scaled.
KivPerspectiveTransform KivPerspectiveTransformMakeRectToQuad(CGRect rect, CGPoint p0, CGPoint p1, CGPoint p2,
                                                              CGPoint p3);

// `t` followed by a translation by (tx, ty).
KivPerspectiveTransform KivPerspectiveTransformTranslate(KivPerspectiveTransform t, double tx, double ty);

// Applies `a` first, then `b` (the matrix product b·a).
KivPerspectiveTransform KivPerspectiveTransformConcat(KivPerspectiveTransform a, KivPerspectiveTransform b);

// True when all nine fields equal the identity's exactly.
bool KivPerspectiveTransformIsIdentity(KivPerspectiveTransform t);

// True when |m20| and |m21| are both below 1e-8 (m22 is not looked at).
bool KivPerspectiveTransformIsAffine(KivPerspectiveTransform t);

// The affine part (the third row is ignored).
CGAffineTransform KivPerspectiveTransformGetAffineTransform(KivPerspectiveTransform t);
KivPerspectiveTransform KivPerspectiveTransformMakeWithAffineTransform(CGAffineTransform t);

// The mapped point; a point where w is exactly 0 is mapped without the division.
CGPoint KivPerspectiveTransformApplyToPoint(KivPerspectiveTransform t, double x, double y);

// The inverse; a singular transform (determinant exactly 0) is returned unchanged.
KivPerspectiveTransform KivPerspectiveTransformInvert(KivPerspectiveTransform t);
