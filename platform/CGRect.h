#pragma once

#include "platform/CGPoint.h"
#include "platform/CGSize.h"

// A rectangle with CoreGraphics meaning: an origin and a size that may be negative.
// Every geometric function works on the standardised rectangle. The null rectangle
// (origin at +infinity) is "no rectangle": union with it returns the other
// rectangle, intersection with it is null. The infinite rectangle contains everything.
struct CGRect {
    CGPoint origin;
    CGSize size;

    friend bool operator==(const CGRect&, const CGRect&) = default;
};

extern const CGRect CGRectZero;
extern const CGRect CGRectNull;
extern const CGRect CGRectInfinite;

inline constexpr CGRect CGRectMake(double x, double y, double width, double height) {
    return CGRect{{x, y}, {width, height}};
}

CGRect CGRectStandardize(CGRect rect);
bool CGRectIsNull(CGRect rect);
bool CGRectIsInfinite(CGRect rect);
// True for the null rectangle and for any rectangle of zero width or height.
bool CGRectIsEmpty(CGRect rect);
bool CGRectEqualToRect(CGRect a, CGRect b);

double CGRectGetMinX(CGRect rect);
double CGRectGetMidX(CGRect rect);
double CGRectGetMaxX(CGRect rect);
double CGRectGetMinY(CGRect rect);
double CGRectGetMidY(CGRect rect);
double CGRectGetMaxY(CGRect rect);
// Absolute width and height; 0 for the null rectangle.
double CGRectGetWidth(CGRect rect);
double CGRectGetHeight(CGRect rect);

// Smallest rectangle with integral origin and size containing the rectangle;
// null and infinite rectangles are returned unchanged, an empty one is kept empty.
CGRect CGRectIntegral(CGRect rect);
CGRect CGRectIntersection(CGRect a, CGRect b);
CGRect CGRectUnion(CGRect a, CGRect b);
bool CGRectIntersectsRect(CGRect a, CGRect b);
bool CGRectContainsRect(CGRect outer, CGRect inner);
// Half-open: a point on the max edges is outside.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
CGRect CGRectOffset(CGRect rect, double dx, double dy);
// Shrinks (positive) or grows (negative) the standardised rectangle on every side;
// a result with negative size is null.
CGRect CGRectInset(CGRect rect, double dx, double dy);
