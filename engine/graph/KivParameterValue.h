#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"
#include "platform/Color.h"

#include <QHash>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

// One named parameter of a pixel operation: a boxed number, a point, a size, a
// rectangle, an affine or perspective transform, a colour or an array of values. Reading a value
// as another kind never fails: numbers convert freely between integer, float and
// boolean, and anything that is not a number (or an absent value) reads as zero.
class KivParameterValue {
public:
    KivParameterValue() = default;  // no value
    KivParameterValue(double number) : value_(number) {}
    KivParameterValue(float number) : value_(static_cast<double>(number)) {}
    KivParameterValue(int number) : value_(static_cast<double>(number)) {}
    KivParameterValue(long long number) : value_(static_cast<double>(number)) {}
    KivParameterValue(bool flag) : value_(flag ? 1.0 : 0.0) {}
    KivParameterValue(CGPoint point) : value_(point) {}
    KivParameterValue(CGSize size) : value_(size) {}
    KivParameterValue(CGRect rect) : value_(rect) {}
    KivParameterValue(CGAffineTransform transform) : value_(transform) {}
    KivParameterValue(KivPerspectiveTransform transform) : value_(transform) {}
    KivParameterValue(Color color) : value_(color) {}
    KivParameterValue(std::vector<KivParameterValue> array) : value_(std::move(array)) {}
    KivParameterValue(const std::vector<CGPoint>& points);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isNumber() const { return std::holds_alternative<double>(value_); }
    bool isPoint() const { return std::holds_alternative<CGPoint>(value_); }
    bool isSize() const { return std::holds_alternative<CGSize>(value_); }
    bool isRect() const { return std::holds_alternative<CGRect>(value_); }
    bool isTransform() const { return std::holds_alternative<CGAffineTransform>(value_); }
    bool isPerspectiveTransform() const { return std::holds_alternative<KivPerspectiveTransform>(value_); }
    bool isColor() const { return std::holds_alternative<Color>(value_); }
    bool isArray() const { return std::holds_alternative<std::vector<KivParameterValue>>(value_); }

    // Numbers; 0 for anything else. Integers truncate toward zero (and saturate).
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    int intValue() const;
    long long longLongValue() const;
    bool boolValue() const { return doubleValue() != 0.0; }

    // The stored kind, or its zero value for any other kind.
    CGPoint pointValue() const;
    CGSize sizeValue() const;
    CGRect rectValue() const;
    CGAffineTransform transformValue() const;  // identity when absent
    KivPerspectiveTransform perspectiveTransformValue() const;  // all nine fields 0 when absent
    Color colorValue() const;                  // transparent black when absent
    const std::vector<KivParameterValue>& arrayValue() const;
    std::vector<CGPoint> pointArrayValue() const;

    friend bool operator==(const KivParameterValue&, const KivParameterValue&) = default;

private:
    std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CGAffineTransform, KivPerspectiveTransform, Color,
                 std::vector<KivParameterValue>>
        value_;
};
