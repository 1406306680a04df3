/*
 * Checks the brush response curve and the monotone spline by feeding in control points and reading
 * back what they give. A curve's points pass through float samples in the unit range to a
 * 256-entry byte table, which it also hands out as a one-row storage. Each test builds its own
 * curve or spline, so no state passes between tests. The spline is checked on its own, also with
 * coordinates far outside the unit range.
 */
#include "engine/brush/KivCurve.h"
#include "engine/brush/KivMonotoneSpline.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(KivCurve, StartsAsTheIdentity) {
    KivCurve curve;
    EXPECT_TRUE(curve.isIdentityCurve());
    const auto& lut = curve.lut();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(lut[std::size_t(i)], i);
}

TEST(KivCurve, AcceptsAtMostTenPointsStrictlyBetweenItsEnds) {
    KivCurve curve;
    EXPECT_EQ(curve.addPoint(CGPointMake(0.5, 0.5)), 1);
    EXPECT_EQ(curve.addPoint(CGPointMake(0.5, 0.9)), -1);  // same x
    EXPECT_EQ(curve.addPoint(CGPointMake(1.5, 0.9)), -1);  // beyond the last
    EXPECT_EQ(curve.addPoint(CGPointMake(0.25, 0.1)), 1);
    // With the two ends and the two points above, these six at x = 0.6 to 0.85 bring the curve to
    // its limit of ten.
    for (int i = 0; i < 6; ++i) EXPECT_GT(curve.addPoint(CGPointMake(0.6 + 0.05 * i, 0.7)), 0);
    ASSERT_EQ(curve.count(), 10);
    // A copy, not a reference, so the comparison below would show a refused point that still
    // altered the list.
    const auto before = curve.points();
    // x = 0.95 is free between 0.85 and 1, so only the limit can refuse this point.
    EXPECT_EQ(curve.addPoint(CGPointMake(0.95, 0.5)), -1);
    EXPECT_EQ(curve.points(), before);
}

TEST(KivCurve, KeepsMovedPointsApartAndInRange) {
    KivCurve curve;
    ASSERT_EQ(curve.addPoint(CGPointMake(0.5, 0.5)), 1);
    // x = 0 would land on the first point, so the move stops 0.01 to its right, and y = 1.7 is cut
    // to 1.
    curve.setPoint(CGPointMake(0.0, 1.7), 1);
    EXPECT_NEAR(curve.pointAtIndex(1).x, 0.01, 1e-7);
    EXPECT_EQ(curve.pointAtIndex(1).y, 1.0);
    curve.setPoint(CGPointMake(0.3, 0.3), 7);  // no such point
    EXPECT_EQ(curve.count(), 3);
}

TEST(KivCurve, TwoPointsMakeAStraightLine) {
    KivCurve curve;
    curve.setPoint(CGPointMake(0, 0.2), 0);
    curve.setPoint(CGPointMake(1, 0.8), 1);
    // The comma operator runs lut() first, so the samples are read after the table has been
    // requested.
    const auto& samples = (curve.lut(), curve.getSamples());
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(samples[std::size_t(i)], 0.2 + 0.6 * i / 255.0, 1e-4) << i;
}

TEST(KivCurve, BendsThroughItsPointsAndStaysInTheUnitRange) {
    KivCurve curve;
    ASSERT_EQ(curve.addPoint(CGPointMake(0.3, 0.9)), 1);
    ASSERT_EQ(curve.addPoint(CGPointMake(0.6, 0.05)), 2);
    const auto& lut = curve.lut();
    // Table bytes are truncated, not rounded: 0.9 gives 230.4 and is stored as 230, while 0.05
    // gives 12.8 and is stored as 12.
    EXPECT_EQ(lut[std::size_t(std::lround(0.3 * 255))], uint8_t(0.9f * 255.999f));
    EXPECT_EQ(lut[std::size_t(std::lround(0.6 * 255))], uint8_t(0.05f * 255.999f));
    for (float s : curve.getSamples()) {
        EXPECT_GE(s, 0.0f);
        EXPECT_LE(s, 1.0f);
    }
}

TEST(KivCurve, FewerThanTwoPointsSampleAsTheIdentity) {
    KivCurve curve;
    curve.deletePointAtIndex(1);
    curve.deletePointAtIndex(0);
    // The curve is already empty here, so this deletion must do nothing.
    curve.deletePointAtIndex(0);
    EXPECT_EQ(curve.count(), 0);
    const auto& lut = curve.lut();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(lut[std::size_t(i)], i);
}

class KivCurveStorage : public GraphTest {};

TEST_F(KivCurveStorage, HoldsTheTableAndFollowsChanges) {
    KivCurve curve;
    auto storage = curve.storage();
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->name(), QStringLiteral("Curve LUT"));
    EXPECT_EQ(storage->format(), KivPixelFormat::OneComponent8);
    EXPECT_EQ(storage->size(), CGSizeMake(256, 1));
    std::vector<uint8_t> expected(256);
    for (int i = 0; i < 256; ++i) expected[std::size_t(i)] = uint8_t(i);
    EXPECT_EQ(pixelsOf(*storage), expected);

    curve.setPoint(CGPointMake(1, 0.5), 1);
    // Fetched again after the change; the test makes no claim about the handle obtained earlier.
    storage = curve.storage();
    const auto& lut = curve.lut();
    EXPECT_EQ(pixelsOf(*storage), std::vector<uint8_t>(lut.begin(), lut.end()));
    EXPECT_EQ(lut[255], uint8_t(0.5f * 255.999f));
}

TEST(KivMonotoneSpline, NeverOvershootsWithOverdrawBlocked) {
    KivMonotoneSpline spline;
    spline.setBlockOverdraw(true);
    // The level stretch from x = 1 to x = 2 lies at the maximum, where a smooth curve could bulge
    // above 1.
    for (CGPoint p : {CGPointMake(0, 0), CGPointMake(1, 1), CGPointMake(2, 1), CGPointMake(3, 0)})
        spline.addPoint(p);
    const auto& polyline = spline.flattenedPoints();
    ASSERT_GE(polyline.size(), std::size_t(2));
    for (const CGPoint& p : polyline) {
        EXPECT_LE(p.y, 1.0);
        EXPECT_GE(p.y, 0.0);
    }
    for (int i = 0; i <= 300; ++i) {
        const double y = spline.interpolatedYValueForX(i / 100.0);
        EXPECT_LE(y, 1.0);
        EXPECT_GE(y, 0.0);
    }
    EXPECT_NEAR(spline.interpolatedYValueForX(1.0), 1.0, 1e-9);
    EXPECT_NEAR(spline.interpolatedYValueForX(3.0), 0.0, 1e-9);
}

TEST(KivMonotoneSpline, FollowsScaledRampsMonotonically) {
    KivMonotoneSpline spline;
    spline.setBlockOverdraw(true);
    // The slope falls from about 2.9 to 0.1 and then rises to about 0.5, over uneven spacing.
    for (CGPoint p : {CGPointMake(0, 0), CGPointMake(1024, 3000), CGPointMake(2048, 3100), CGPointMake(4096, 4096)})
        spline.addPoint(p);
    double previous = -1.0;
    for (int x = 0; x <= 4096; x += 16) {
        const double y = spline.interpolatedYValueForX(x);
        // The 1e-9 slack allows for rounding only, not for a real dip.
        EXPECT_GE(y, previous - 1e-9) << x;
        previous = y;
    }
    EXPECT_NEAR(spline.interpolatedYValueForX(1024), 3000, 1e-6);
    EXPECT_NEAR(spline.interpolatedYValueForX(4096), 4096, 1e-6);
}

TEST(KivMonotoneSpline, HandlesOneAndNoPoints) {
    KivMonotoneSpline empty;
    EXPECT_EQ(empty.interpolatedYValueForX(3), 0.0);

    KivMonotoneSpline one;
    one.addPoint(CGPointMake(5, 0.25));
    for (double x : {-10.0, 5.0, 100.0}) EXPECT_EQ(one.interpolatedYValueForX(x), 0.25);

    KivMonotoneSpline smooth;
    smooth.setSmoothEndings(1);
    smooth.addPoint(CGPointMake(10, 0.3));
    smooth.addPoint(CGPointMake(20, 0.9));
    // x = 2 and x = 40 lie outside the points, where the nearest end's value holds.
    EXPECT_NEAR(smooth.interpolatedYValueForX(2), 0.3, 1e-9);
    EXPECT_NEAR(smooth.interpolatedYValueForX(40), 0.9, 1e-9);
}

}  // namespace
