/*
 * Checks the mapping between a slider position and the value it stands for, in both directions.
 * Each test builds a curve from a type and a range, then passes a range again with every
 * conversion. The cases cover known points, input outside the curve, types without a curve, a
 * changed range and the round trip.
 */
#include "engine/properties/KivCurvature.h"

#include <gtest/gtest.h>

namespace {

struct CurveCase {
    qint64 type;
    double min, max, position, value;
};

// Slider positions and the values they give, from the curves' knots and one
// point inside a piece.
TEST(KivCurvature, MapsPositionsToValuesAlongEachCurve) {
    // For 1 to 4000, position 1000 lies between the points (1, 1) and (2000, 100). It is 999/1999
    // of the way along, so the value is 1 + 0.49975 * 99, about 50.475.
    const CurveCase cases[] = {
        {KivCurvature::Linear, 0, 1, 0.25, 0.25},
        {KivCurvature::BrushSize, 1, 4000, 2000, 100},
        {KivCurvature::BrushSize, 1, 4000, 3000, 400},
        {KivCurvature::BrushSize, 1, 4000, 4000, 4000},
        {KivCurvature::BrushSize, 1, 4000, 1000, 1 + 999.0 / 1999.0 * 99},
        {KivCurvature::BrushSize, 1, 20, 7, 7},
        {KivCurvature::BrushSize, 1, 40, 20, 10},
        {KivCurvature::BrushSize, 1, 100, 50, 20},
        {KivCurvature::Spacing, 0, 10, 3.3, 0.3},
        {KivCurvature::Spacing, 0, 10, 6.6, 2},
        {KivCurvature::BlurRadius, 0, 250, 62.5, 10},
        {KivCurvature::BlurRadius, 0, 250, 187.5, 100},
    };
    for (const CurveCase& c : cases) {
        auto curvature = KivCurvature::initWithType(c.type, c.min, c.max);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " max " << c.max << " position " << c.position);
        EXPECT_NEAR(curvature->getCurvatureValueForValue(c.position, c.min, c.max), c.value, 1e-4);
        EXPECT_NEAR(curvature->getValueForCurvatureValue(c.value, c.min, c.max), c.position, 1e-3);
    }
}

TEST(KivCurvature, PassesThroughOutsideTheCurveAndWithoutOne) {
    auto brush = KivCurvature::initWithType(KivCurvature::BrushSize, 1, 4000);
    EXPECT_DOUBLE_EQ(brush->getCurvatureValueForValue(0.5, 1, 4000), 0.5);
    EXPECT_DOUBLE_EQ(brush->getCurvatureValueForValue(5000, 1, 4000), 5000);

    // This type has no curve at all, so 42 comes back as 42.
    auto effect = KivCurvature::initWithType(KivCurvature::EffectSize, 0, 100);
    EXPECT_FALSE(effect->curvature().has_value());
    EXPECT_DOUBLE_EQ(effect->getCurvatureValueForValue(42, 0, 100), 42);
    auto unknown = KivCurvature::initWithType(9, 0, 100);
    EXPECT_EQ(unknown->curvatureType(), 9);
    EXPECT_DOUBLE_EQ(unknown->getValueForCurvatureValue(42, 0, 100), 42);

    // A linear curve over an empty range neither divides by zero nor moves the value.
    auto empty = KivCurvature::initWithType(KivCurvature::Linear, 0, 0);
    EXPECT_DOUBLE_EQ(empty->getCurvatureValueForValue(0, 0, 0), 0);
}

TEST(KivCurvature, RebuildsWhenAskedWithAnotherRange) {
    // Built for 1 to 20 but asked with 1 to 4000, the curve must follow the range of the call.
    auto curvature = KivCurvature::initWithType(KivCurvature::BrushSize, 1, 20);
    EXPECT_NEAR(curvature->getCurvatureValueForValue(2000, 1, 4000), 100, 1e-4);
    ASSERT_TRUE(curvature->curvature().has_value());
    EXPECT_EQ(curvature->curvature()->size(), 3u);
}

TEST(KivCurvature, ConversionsAreInverseInsideTheRange) {
    auto curvature = KivCurvature::initWithType(KivCurvature::BrushSize, 1, 4000);
    for (double position = 1; position <= 4000; position += 123.25) {
        const double value = curvature->getCurvatureValueForValue(position, 1, 4000);
        // The tolerance grows with the position, from about 0.001 at 1 to about 0.04 near 4000.
        EXPECT_NEAR(curvature->getValueForCurvatureValue(value, 1, 4000), position, position * 1e-5 + 1e-3);
    }
}

}  // namespace
