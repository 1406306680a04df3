#pragma once

// A width and height with CoreGraphics meaning. Sizes may be negative; rectangles
// standardise them.
struct CGSize {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const CGSize&, const CGSize&) = default;
};

inline constexpr CGSize CGSizeZero{0.0, 0.0};

inline constexpr CGSize CGSizeMake(double width, double height) { return CGSize{width, height}; }
inline bool CGSizeEqualToSize(CGSize a, CGSize b) { return a == b; }
