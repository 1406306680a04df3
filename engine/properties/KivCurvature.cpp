/*
 * Maps slider positions to values and back by interpolating inside the pieces of a curve, each of
 * which pairs a slider range with a value range. Both directions go through walk(), given the
 * range to search and the function to apply. The curve is cached with the bounds it was built for,
 * so a query with other bounds rebuilds it and changes the object.
 */
#include "engine/properties/KivCurvature.h"

#include <cmath>

namespace {

KivCurvature::Piece piece(double p0, double p1, double q0, double q1) {
    return {{float(p0), float(p1)}, {float(q0), float(q1)}};
}

// Interpolates within one piece from range `from` into range `to`. A piece
// whose source range has no width maps everything onto the start of `to`.
float interpolate(const KivCurvature::Range& from, const KivCurvature::Range& to, double x) {
    const double width = double(from.max) - double(from.min);
    if (width == 0.0) return to.min;
    return float(double(to.min) + std::fabs(x - double(from.min)) / width * (double(to.max) - double(to.min)));
}

// The single-precision factors of the curves, widened as they are used.
constexpr double k0_025 = double(0.025f);
constexpr double k0_1 = double(0.1f);
constexpr double k0_33 = double(0.33f);
constexpr double k0_66 = double(0.66f);

}  // namespace

std::shared_ptr<KivCurvature> KivCurvature::initWithType(qint64 type, double withMin, double withMax) {
    auto curvature = std::make_shared<KivCurvature>();
    curvature->createCurvatureWithType(type, withMin, withMax);
    return curvature;
}

void KivCurvature::createCurvatureWithType(qint64 type, double min, double max) {
    // Cleared first so that a type without a case leaves no curve behind, and walk() then hands
    // values back unchanged.
    curvature_.reset();
    curvatureType_ = type;
    minValue_ = min;
    maxValue_ = max;
    switch (type) {
    case Linear: curvature_ = linearCurvature(min, max); break;
    case BrushSize: curvature_ = brushSizeCurvature(min, max); break;
    case EffectSize: curvature_ = effectSizeCurvature(min, max); break;
    case BlurRadius: curvature_ = blurRadiusCurvature(min, max); break;
    case Spacing: curvature_ = spacingCurvature(min, max); break;
    default: break;
    }
}

KivCurvature::Curve KivCurvature::linearCurvature(double, double max) {
    // The minimum is not used: the piece runs from 0 to max on both sides, so a position inside it
    // maps to itself.
    return {piece(0.0, max, 0.0, max)};
}

KivCurvature::Curve KivCurvature::brushSizeCurvature(double min, double max) {
    if (max <= 20.0) return linearCurvature(min, max);
    if (max <= 50.0) return {piece(min, max / 2.0, min, 10.0), piece(max / 2.0, max, 10.0, max)};
    if (max <= 200.0) return {piece(min, max / 2.0, min, 20.0), piece(max / 2.0, max, 20.0, max)};
    // With min 0 and max 1000 the first half of the slider covers about 0 to 25, the next quarter
    // 25 to 100 and the last quarter 100 to 1000, so position 250 gives about 12.5. Neighbouring
    // pieces share their border in both ranges, which keeps the curve free of jumps.
    return {piece(min, max / 2.0, min, k0_025 * max), piece(max / 2.0, 0.75 * max, k0_025 * max, k0_1 * max),
            piece(0.75 * max, max, k0_1 * max, max)};
}

std::optional<KivCurvature::Curve> KivCurvature::effectSizeCurvature(double, double) {
    return std::nullopt;
}

KivCurvature::Curve KivCurvature::blurRadiusCurvature(double min, double max) {
    // With min 0 and max 400, position 200 lies in the middle piece (100 to 300) and gives 10 +
    // 100 / 200 * 90 = 55.
    return {piece(min, 0.25 * max, min, 10.0), piece(0.25 * max, 0.75 * max, 10.0, 100.0),
            piece(0.75 * max, max, 100.0, max)};
}

KivCurvature::Curve KivCurvature::spacingCurvature(double min, double max) {
    return {piece(min, k0_33 * max, min, 0.3), piece(k0_33 * max, k0_66 * max, 0.3, 2.0),
            piece(k0_66 * max, max, 2.0, max)};
}

float KivCurvature::getValueWithCurvatureRange(const Piece& range, double withValue) {
    return interpolate(range.curvatureRange, range.valueRange, withValue);
}

float KivCurvature::getValueWithRange(const Piece& range, double withCurvatureValue) {
    return interpolate(range.valueRange, range.curvatureRange, withCurvatureValue);
}

void KivCurvature::rebuildIfRangeChanged(double min, double max) {
    // The rebuild uses the current type, so a type set through setCurvatureType() takes effect
    // only here, and a curve set through setCurvature() is replaced once the bounds differ from
    // the stored ones.
    if (min != minValue_ || max != maxValue_) createCurvatureWithType(curvatureType_, min, max);
}

template <typename Map>
double KivCurvature::walk(double x, double min, double max, const Range Piece::*from, Map map) {
    if (!curvature_) return x;
    rebuildIfRangeChanged(min, max);
    // Checked again because the rebuild may have been for a type that has no curve.
    if (!curvature_) return x;
    for (const Piece& p : *curvature_) {
        const Range& range = p.*from;
        if (range.min <= x && x <= range.max) return map(p, x);  // a border belongs to the earlier piece
    }
    return x;
}

double KivCurvature::getCurvatureValueForValue(double x, double min, double max) {
    return walk(x, min, max, &Piece::curvatureRange, &getValueWithCurvatureRange);
}

double KivCurvature::getValueForCurvatureValue(double y, double min, double max) {
    return walk(y, min, max, &Piece::valueRange, &getValueWithRange);
}
