#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// Maps slider positions to values and back along a piecewise-linear curve that
// gives small values most of a slider's travel. Type 0 is linear, 1 brush size,
// 2 effect size (no curve), 3 blur radius, 4 spacing; any other type has no
// curve and passes values through unchanged.
class KivCurvature {
public:
    enum Type : qint64 {
        Linear = 0,
        BrushSize = 1,
        EffectSize = 2,
        BlurRadius = 3,
        Spacing = 4,
    };

    // A pair of bounds, held in single precision.
    struct Range {
        float min = 0.0f;
        float max = 0.0f;
    };
    // One piece of the curve: a slider range and the value range it maps onto.
    struct Piece {
        Range curvatureRange;
        Range valueRange;
    };
    using Curve = std::vector<Piece>;

    KivCurvature() = default;
    static std::shared_ptr<KivCurvature> initWithType(qint64 type, double withMin, double withMax);

    // Drops the curve, stores the range and builds the curve of `type` for it.
    void createCurvatureWithType(qint64 type, double withMin, double withMax);

    // The value for a slider position; the curve is rebuilt first when the range
    // differs from the one it was built for. Positions outside every piece, and
    // any position without a curve, come back unchanged.
    double getCurvatureValueForValue(double value, double withMin, double withMax);
    // The slider position for a value: the inverse walk over the value ranges.
    double getValueForCurvatureValue(double value, double withMin, double withMax);

    static float getValueWithCurvatureRange(const Piece& range, double withValue);
    static float getValueWithRange(const Piece& range, double withCurvatureValue);
    static float getMinFromRange(const Range& range) { return range.min; }
    static float getMaxFromRange(const Range& range) { return range.max; }

    qint64 curvatureType() const { return curvatureType_; }
    void setCurvatureType(qint64 type) { curvatureType_ = type; }
    const std::optional<Curve>& curvature() const { return curvature_; }
    void setCurvature(std::optional<Curve> curvature) { curvature_ = std::move(curvature); }

    static Curve linearCurvature(double min, double max);
    static Curve brushSizeCurvature(double min, double max);
    static std::optional<Curve> effectSizeCurvature(double min, double max);
    static Curve blurRadiusCurvature(double min, double max);
    static Curve spacingCurvature(double min, double max);

private:
    void rebuildIfRangeChanged(double min, double max);
    // Finds the first piece whose `from` range holds x and maps x with it.
    template <typename Map>
    double walk(double x, double min, double max, const Range Piece::*from, Map map);

    double minValue_ = 0.0;
    double maxValue_ = 0.0;
    qint64 curvatureType_ = Linear;
    std::optional<Curve> curvature_;
};
