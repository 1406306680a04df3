/*
 * Exercises boxed points and plain point lists with small shapes whose results can be worked out
 * by hand. Two orders of rectangle corners are kept apart: row by row, which the mapping test
 * uses, and round the edge, which describes an outline. The hit tests also take outlines with
 * their points reversed, so that the result cannot depend on the winding direction.
 */
#include "foundation/KivPointList.h"
#include "foundation/NSValueKivPrPoint.h"

#include <gtest/gtest.h>

namespace {

const KivPointList kSquare{{0, 0}, {2, 0}, {2, 2}, {0, 2}};

KivPointList reversed(KivPointList points) {
    std::reverse(points.begin(), points.end());
    return points;
}

TEST(KivPrPoint, BoxingKeepsAllSixFields) {
    const KivPrPoint boxed = KivPrPointValue(valueWithKivPrPoint(KivPrPointMakeWithPoint(3, 4)));
    EXPECT_EQ(boxed, KivPrPointMake(3, 4, 0, 0, 0, 0));
    const KivPrPoint full = KivPrPointMake(1, 2, 0.5, 30, 1.25, -0.75);
    EXPECT_EQ(KivPrPointValue(valueWithKivPrPoint(full)), full);
    // A variant holding another type gives the all-default point.
    EXPECT_EQ(KivPrPointValue(QVariant(5)), KivPrPoint{});
}

TEST(KivPointList, CornerOrderAndRingOrder) {
    // The first list goes row by row, the second walks round the edge; joined up as an outline,
    // the first would cross itself.
    EXPECT_EQ(KivPointsFromRect(CGRectMake(10, 20, 30, 40)), (KivPointList{{10, 20}, {40, 20}, {10, 60}, {40, 60}}));
    EXPECT_EQ(KivPolygonFromRect(CGRectMake(10, 20, 30, 40)), (KivPointList{{10, 20}, {40, 20}, {40, 60}, {10, 60}}));
    EXPECT_EQ(KivPointsFromFourPoints({1, 2}, {3, 4}, {5, 6}, {7, 8}), (KivPointList{{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
}

TEST(KivPointList, MovingAndMapping) {
    // The offset acts as the new origin, so it is subtracted: 5 - 2 = 3 and 5 - 3 = 2.
    EXPECT_EQ(KivPointsOffset({{5, 5}}, 2, 3), (KivPointList{{3, 2}}));
    EXPECT_EQ(KivPointsApplyAffineTransform({{1, 2}}, CGAffineTransformMake(2, 3, 4, 5, 6, 7)),
              (KivPointList{{2 * 1 + 4 * 2 + 6, 3 * 1 + 5 * 2 + 7}}));
    // The quad's corners are passed row by row, so the unit square's corner (1, 1), last in the
    // list, must land on (2, 2).
    const KivPerspectiveTransform t = KivPerspectiveTransformMakeRectToQuad(CGRectMake(0, 0, 1, 1), {0, 0}, {1, 0},
                                                                           {0, 1}, {2, 2});
    const KivPointList mapped = KivPointsApplyPerspectiveTransform(KivPointsFromRect(CGRectMake(0, 0, 1, 1)), t);
    ASSERT_EQ(mapped.size(), 4u);
    EXPECT_NEAR(mapped[3].x, 2, 1e-12);
    EXPECT_NEAR(mapped[3].y, 2, 1e-12);
}

TEST(KivPointList, BoundingRect) {
    EXPECT_EQ(KivPointsBoundingRect({}), CGRectMake(0, 0, 0, 0));
    EXPECT_EQ(KivPointsBoundingRect({{5, 7}}), CGRectMake(5, 7, 0, 0));
    // Bounds that started from zero would stretch to the origin here.
    EXPECT_EQ(KivPointsBoundingRect({{-10, -4}, {-2, -8}}), CGRectMake(-10, -8, 8, 4));
}

TEST(KivPointInPolygon, SquareInEitherDirectionIncludesItsBoundary) {
    struct Case {
        CGPoint point;
        bool inside;
    };
    const Case cases[] = {
        {{1, 1}, true},   {{2, 1}, true},     {{0, 1}, true},   {{1.5, 1.5}, true}, {{0, 0}, true},
        {{3, 3}, false},  {{-0.1, 1}, false}, {{1, 2.1}, false}, {{2.5, 1}, false},
    };
    for (const KivPointList& polygon : {kSquare, reversed(kSquare)}) {
        for (const Case& c : cases) {
            EXPECT_EQ(KivPointInPolygon(polygon, c.point), c.inside) << c.point.x << "," << c.point.y;
        }
    }
    // Two points enclose nothing, even for a point on the line between them.
    EXPECT_FALSE(KivPointInPolygon({{0, 0}, {2, 0}}, {1, 0}));
}

TEST(KivPointInPolygon, ConcaveQuadrilateralIsExact) {
    // An arrowhead: the dent at (2, 1) makes the quadrilateral concave. A fan from
    // the first vertex would cover the dent's mouth.
    const KivPointList arrow{{0, 0}, {4, 2}, {0, 4}, {2, 2}};
    // The same outline starting at its inner vertex (2, 2): the result must not depend on which
    // vertex comes first.
    const KivPointList dartFromDent{{2, 2}, {0, 0}, {4, 2}, {0, 4}};
    for (const KivPointList& polygon : {arrow, reversed(arrow), dartFromDent}) {
        EXPECT_TRUE(KivPointInPolygon(polygon, {3, 2}));
        EXPECT_TRUE(KivPointInPolygon(polygon, {1.5, 1}));
        EXPECT_FALSE(KivPointInPolygon(polygon, {1, 2}));    // inside the dent
        EXPECT_FALSE(KivPointInPolygon(polygon, {0.5, 2}));  // inside the dent
        EXPECT_FALSE(KivPointInPolygon(polygon, {5, 2}));
    }
}

TEST(KivPolygonIntersectionPoints, OverlappingAndSeparateSquares) {
    const KivPointList shifted{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    // The expected list holds the edge crossings first, then the first polygon's corner inside the
    // second, then the second's inside the first.
    EXPECT_EQ(KivPolygonIntersectionPoints(kSquare, shifted), (KivPointList{{2, 1}, {1, 2}, {2, 2}, {1, 1}}));
    const KivPointList apart{{10, 10}, {12, 10}, {12, 12}, {10, 12}};
    EXPECT_TRUE(KivPolygonIntersectionPoints(kSquare, apart).empty());
    // A square inside another: the inner square's corners bound the overlap.
    const KivPointList inner{{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}};
    EXPECT_EQ(KivPointsBoundingRect(KivPolygonIntersectionPoints(kSquare, inner)), CGRectMake(0.5, 0.5, 1, 1));
    EXPECT_EQ(KivPointsBoundingRect(KivPolygonIntersectionPoints(inner, kSquare)), CGRectMake(0.5, 0.5, 1, 1));
}

}  // namespace
