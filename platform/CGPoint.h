#pragma once

// A point in a plane with CoreGraphics meaning: two doubles, y growing downwards
// in document and view space.
struct CGPoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

inline constexpr CGPoint CGPointZero{0.0, 0.0};

inline constexpr CGPoint CGPointMake(double x, double y) { return CGPoint{x, y}; }
inline bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a == b; }
