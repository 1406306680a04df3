/*
 * Builds grey and RGB colour values and compares them; components are stored as given, without
 * clamping to 0 to 1.
 */
#include "platform/Color.h"

Color Color::colorWithRed(double red, double green, double blue, double alpha) {
    Color c;
    c.red_ = red;
    c.green_ = green;
    c.blue_ = blue;
    c.alpha_ = alpha;
    return c;
}

Color Color::colorWithWhite(double white, double alpha) {
    Color c;
    c.red_ = c.green_ = c.blue_ = white;
    c.alpha_ = alpha;
    c.grey_ = true;
    return c;
}

Color Color::colorWithAlphaComponent(double alpha) const {
    Color c = *this;
    c.alpha_ = alpha;
    return c;
}

bool operator==(const Color& a, const Color& b) {
    // The models are compared first, so colorWithWhite(1, 1) does not equal colorWithRed(1, 1, 1,
    // 1).
    if (a.grey_ != b.grey_) return false;
    if (a.grey_) return a.red_ == b.red_ && a.alpha_ == b.alpha_;
    return a.red_ == b.red_ && a.green_ == b.green_ && a.blue_ == b.blue_ && a.alpha_ == b.alpha_;
}
