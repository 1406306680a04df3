/*
 * Checks how a cubic paint segment is judged flat, turned into points and blended between pen
 * samples. A segment is built by hand or from a node, then flattened into a vector that the caller
 * owns and that keeps what it already holds. Bounds on the point count stand in for exact
 * positions where the subdivision depth is not fixed.
 */
#include "engine/brush/KivPaintNode.h"
#include "engine/brush/KivPaintSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

KivPaintSegment segmentWithOffsets(double startOffset, double endOffset) {
    // A chord from (0, 0) to (10, 0) with control points off it by the offsets.
    KivPaintSegment s;
    s.start = KivPrPointMakeWithPoint(0, 0);
    s.startControl = KivPrPointMakeWithPoint(3, startOffset);
    s.endControl = KivPrPointMakeWithPoint(7, endOffset);
    s.end = KivPrPointMakeWithPoint(10, 0);
    return s;
}

TEST(KivPaintSegment, IsFlatWithinOneUnitOfItsChord) {
    EXPECT_TRUE(KivPaintSegmentIsFlat(segmentWithOffsets(0.4, -0.4)));
    // Each offset is below one unit, yet 0.6 and -0.6 fail: opposite sides must not cancel. Taken
    // together, 0.8 passes and 1.2 does not.
    EXPECT_FALSE(KivPaintSegmentIsFlat(segmentWithOffsets(0.6, -0.6)));
    // Ends that coincide are flat whatever the controls.
    KivPaintSegment loop = segmentWithOffsets(50, 50);
    loop.end = loop.start;
    EXPECT_TRUE(KivPaintSegmentIsFlat(loop));
}

TEST(KivPaintSegment, FlattensCurvesIntoPointsWithinTolerance) {
    std::vector<KivPrPoint> points;
    KivPaintSegmentFlatten(segmentWithOffsets(40, 40), points);
    ASSERT_GT(points.size(), std::size_t(4));
    EXPECT_EQ(points.front(), KivPrPointMakeWithPoint(0, 0));
    EXPECT_EQ(points.back().x, 10);
    // A second segment appends only its own points.
    const std::size_t before = points.size();
    // A straight segment adds just its end. Its start is left out even though (0, 0) differs from
    // the last stored point, (10, 0).
    KivPaintSegmentFlatten(segmentWithOffsets(0, 0), points);
    EXPECT_EQ(points.size(), before + 1);
}

TEST(KivPaintSegment, OnePointNodeGivesTwoEqualPoints) {
    const auto node = KivPaintNode::bezierNodeWithAnchorPoint(KivPrPointMake(5, 6, 0.5, 0, 1, 0));
    std::vector<KivPrPoint> points;
    KivPaintSegmentFlatten(KivPaintSegmentFromNode(node.get()), points);
    ASSERT_EQ(points.size(), std::size_t(2));
    EXPECT_EQ(points[0], points[1]);
    EXPECT_EQ(KivPaintSegmentFromNode(nullptr).end, KivPrPoint{});
}

TEST(KivPaintSegment, EndsForInputThatIsNotFiniteOrHuge) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        std::vector<KivPrPoint> points;
        KivPaintSegmentFlatten(segmentWithOffsets(bad, -bad), points);
        // Comparisons with NaN are false, so flatness alone cannot be relied on to end the
        // subdivision.
        EXPECT_LE(points.size(), std::size_t(65537)) << bad;
        EXPECT_GE(points.size(), std::size_t(2)) << bad;
    }
}

TEST(KivPaintSegment, BlendsRotationsTheShortWay) {
    const KivPrPoint a = KivPrPointMake(0, 0, 0, 0, 0, 3.0);
    const KivPrPoint b = KivPrPointMake(0, 0, 0, 0, 0, -3.0);
    const double middle = KivPrPointInterpolate(a, b, 0.5).azimuthRotation;
    // Halfway may come out as pi or -pi, the same angle, hence the absolute value.
    EXPECT_NEAR(std::abs(middle), std::numbers::pi, 1e-9);
    // The short way from 3.0 to -3.0 crosses pi and spans about 0.283, so a quarter of it gives
    // about 3.071.
    EXPECT_NEAR(KivPrPointInterpolate(a, b, 0.25).azimuthRotation, 3.0 + (2 * std::numbers::pi - 6.0) / 4, 1e-9);
    EXPECT_NEAR(KivPrPointInterpolate(KivPrPointMake(0, 0, 0, 0, 0, 0.5), KivPrPointMake(2, 4, 1, 0, 0, 1.5), 0.5)
                    .azimuthRotation,
                1.0, 1e-12);
    const KivPrPoint mid = KivPrPointInterpolate(KivPrPointMake(0, 0, 0.2, 0.4, 1, 0), KivPrPointMake(2, 4, 1, 0, 0, 0), 0.5);
    EXPECT_EQ(mid.x, 1);
    EXPECT_EQ(mid.y, 2);
    EXPECT_DOUBLE_EQ(mid.pressure, 0.6);
    EXPECT_DOUBLE_EQ(mid.azimuth, 0.5);
}

}  // namespace
