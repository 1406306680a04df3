#pragma once

#include "platform/CGPoint.h"
#include "platform/CGSize.h"

#include <algorithm>
#include <cmath>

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

// Inline: the dirty walk and the drawing call these for every tile they look at.
inline bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
inline bool CGRectIsInfinite(CGRect r) { return r == CGRectInfinite; }
inline CGRect CGRectStandardize(CGRect r) {
    if (CGRectIsNull(r)) return CGRectNull;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}
// True for the null rectangle and for any rectangle of zero width or height.
inline bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }
inline bool CGRectEqualToRect(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}
inline double CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
inline double CGRectGetMidX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width / 2;
}
inline double CGRectGetMaxX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
inline double CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
inline double CGRectGetMidY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height / 2;
}
inline double CGRectGetMaxY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
// Absolute width and height; 0 for the null rectangle.
inline double CGRectGetWidth(CGRect r) { return CGRectIsNull(r) ? 0.0 : std::fabs(r.size.width); }
inline double CGRectGetHeight(CGRect r) { return CGRectIsNull(r) ? 0.0 : std::fabs(r.size.height); }
// Smallest rectangle with integral origin and size containing the rectangle;
// null and infinite rectangles are returned unchanged, an empty one is kept empty.
inline CGRect CGRectIntegral(CGRect r) {
    if (CGRectIsNull(r) || CGRectIsInfinite(r)) return r;
    r = CGRectStandardize(r);
    const double minX = std::floor(r.origin.x);
    const double minY = std::floor(r.origin.y);
    if (r.size.width == 0 || r.size.height == 0) {
        return CGRectMake(minX, minY, r.size.width == 0 ? 0 : std::ceil(r.origin.x + r.size.width) - minX,
                          r.size.height == 0 ? 0 : std::ceil(r.origin.y + r.size.height) - minY);
    }
    const double maxX = std::ceil(r.origin.x + r.size.width);
    const double maxY = std::ceil(r.origin.y + r.size.height);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
inline CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    const double minX = std::max(a.origin.x, b.origin.x);
    const double minY = std::max(a.origin.y, b.origin.y);
    const double maxX = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double maxY = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (maxX < minX || maxY < minY) return CGRectNull;
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
inline CGRect CGRectUnion(CGRect a, CGRect b) {
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    const double minX = std::min(a.origin.x, b.origin.x);
    const double minY = std::min(a.origin.y, b.origin.y);
    const double maxX = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double maxY = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
inline bool CGRectIntersectsRect(CGRect a, CGRect b) {
    const CGRect i = CGRectIntersection(a, b);
    return !CGRectIsNull(i) && i.size.width > 0 && i.size.height > 0;
}
inline bool CGRectContainsRect(CGRect outer, CGRect inner) {
    if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
    return CGRectEqualToRect(CGRectUnion(outer, inner), outer);
}
// Half-open: a point on the max edges is outside.
inline bool CGRectContainsPoint(CGRect r, CGPoint p) {
    if (CGRectIsNull(r)) return false;
    r = CGRectStandardize(r);
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}
inline CGRect CGRectOffset(CGRect r, double dx, double dy) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}
// Shrinks (positive) or grows (negative) the standardised rectangle on every side;
// a result with negative size is null.
inline CGRect CGRectInset(CGRect r, double dx, double dy) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return CGRectNull;
    return r;
}
