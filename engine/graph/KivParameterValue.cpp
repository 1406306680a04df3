/*
 * Reads a variant as whichever kind the caller asks for and falls back to a fixed neutral value
 * when it holds another, so a mismatch never throws. The integer getters go through doubleValue()
 * and then saturate, and pointArrayValue() is built from arrayValue() and pointValue().
 */
#include "engine/graph/KivParameterValue.h"

#include <cmath>
#include <limits>

// Boxes each point as an element of its own, so the result is an ordinary array value that
// pointArrayValue() can turn back into points.
KivParameterValue::KivParameterValue(const std::vector<CGPoint>& points) {
    std::vector<KivParameterValue> array;
    array.reserve(points.size());
    for (const CGPoint& p : points) array.emplace_back(p);
    value_ = std::move(array);
}

double KivParameterValue::doubleValue() const {
    if (const double* d = std::get_if<double>(&value_)) return *d;
    return 0.0;
}

long long KivParameterValue::longLongValue() const {
    const double d = doubleValue();
    if (std::isnan(d)) return 0;
    // Casting an out-of-range double is undefined in C++, so the limits are tested first. They sit
    // just inside ±2^63 (about 9.223e18), so values in that narrow band saturate too.
    if (d >= 9.2e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

int KivParameterValue::intValue() const {
    const double d = doubleValue();
    if (std::isnan(d)) return 0;
    // 3e9 gives 2147483647, while -3.9 passes both tests and truncates to -3.
    if (d >= 2147483647.0) return std::numeric_limits<int>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

CGPoint KivParameterValue::pointValue() const {
    if (const CGPoint* p = std::get_if<CGPoint>(&value_)) return *p;
    return CGPointZero;
}

CGSize KivParameterValue::sizeValue() const {
    if (const CGSize* s = std::get_if<CGSize>(&value_)) return *s;
    return CGSizeZero;
}

CGRect KivParameterValue::rectValue() const {
    if (const CGRect* r = std::get_if<CGRect>(&value_)) return *r;
    return CGRectZero;
}

CGAffineTransform KivParameterValue::transformValue() const {
    if (const CGAffineTransform* t = std::get_if<CGAffineTransform>(&value_)) return *t;
    return CGAffineTransformIdentity;
}

KivPerspectiveTransform KivParameterValue::perspectiveTransformValue() const {
    if (const auto* t = std::get_if<KivPerspectiveTransform>(&value_)) return *t;
    return {0, 0, 0, 0, 0, 0, 0, 0, 0};
}

Color KivParameterValue::colorValue() const {
    if (const Color* c = std::get_if<Color>(&value_)) return *c;
    return Color();
}

const std::vector<KivParameterValue>& KivParameterValue::arrayValue() const {
    // Static because a reference to it is returned. The other return refers into this value and
    // lasts only while its array does.
    static const std::vector<KivParameterValue> empty;
    if (const auto* a = std::get_if<std::vector<KivParameterValue>>(&value_)) return *a;
    return empty;
}

std::vector<CGPoint> KivParameterValue::pointArrayValue() const {
    std::vector<CGPoint> points;
    // An element that is not a point becomes (0, 0) rather than being skipped, so count and
    // indices are kept.
    for (const KivParameterValue& v : arrayValue()) points.push_back(v.pointValue());
    return points;
}
