/*
 * Checks rectangle and affine transform functions on small cases with known results. The rectangle
 * tests keep three things apart: the null rectangle, which is no rectangle at all; empty
 * rectangles, which still have a place; and negative sizes, which describe an area from another
 * corner. The transform tests fix the order in which combined transforms act, and allow a small
 * tolerance where a rotation is involved.
 */
#include "platform/CGAffineTransform.h"
#include "platform/CGRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Compares the stored fields as they are, so a negative size does not match its positive
// equivalent, unlike in CGRectEqualToRect.
void expectRect(CGRect actual, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(actual.origin.x, x);
    EXPECT_DOUBLE_EQ(actual.origin.y, y);
    EXPECT_DOUBLE_EQ(actual.size.width, w);
    EXPECT_DOUBLE_EQ(actual.size.height, h);
}

TEST(CGRect, NullRectangleRules) {
    const CGRect r = CGRectMake(1, 2, 3, 4);
    EXPECT_TRUE(CGRectIsNull(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    EXPECT_FALSE(CGRectIsNull(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectZero));
    expectRect(CGRectUnion(CGRectNull, r), 1, 2, 3, 4);
    expectRect(CGRectUnion(r, CGRectNull), 1, 2, 3, 4);
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(CGRectNull, r)));
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(r, CGRectMake(10, 10, 1, 1))));
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, CGPointMake(0, 0)));
    EXPECT_TRUE(CGRectIsNull(CGRectOffset(CGRectNull, 5, 5)));
    EXPECT_DOUBLE_EQ(CGRectGetWidth(CGRectNull), 0.0);
    // The zero rectangle is a real rectangle: union with it reaches the origin.
    expectRect(CGRectUnion(CGRectZero, r), 0, 0, 4, 6);
}

TEST(CGRect, StandardisesNegativeSizes) {
    expectRect(CGRectStandardize(CGRectMake(10, 10, -4, -6)), 6, 4, 4, 6);
    EXPECT_DOUBLE_EQ(CGRectGetMinX(CGRectMake(10, 0, -4, 1)), 6.0);
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(CGRectMake(10, 0, -4, 1)), 10.0);
    // The first rectangle covers the same area as (0, 0, 10, 10), so the overlap runs from 5 to 10
    // both ways.
    expectRect(CGRectIntersection(CGRectMake(10, 10, -10, -10), CGRectMake(5, 5, 10, 10)), 5, 5, 5, 5);
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(10, 10, -4, -6), CGRectMake(6, 4, 4, 6)));
}

TEST(CGRect, IntegralContainsTheRectangle) {
    struct Case {
        CGRect in;
        CGRect out;
    };
    // Lower edges round down, upper edges round up, and the size follows from them. For x = 2.7
    // and width 4 the edges 2.7 and 6.7 become 2 and 7, so the width is 5, not 4.
    const Case cases[] = {
        {CGRectMake(0.5, 0.5, 1, 1), CGRectMake(0, 0, 2, 2)},
        {CGRectMake(2.7, 3.2, 4, 5), CGRectMake(2, 3, 5, 6)},
        {CGRectMake(-0.5, -1.5, 1, 1), CGRectMake(-1, -2, 2, 2)},
        {CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
        {CGRectMake(3, 3, -1.5, -1.5), CGRectMake(1, 1, 2, 2)},
    };
    for (const Case& c : cases) {
        const CGRect r = CGRectIntegral(c.in);
        expectRect(r, c.out.origin.x, c.out.origin.y, c.out.size.width, c.out.size.height);
    }
    EXPECT_TRUE(CGRectIsNull(CGRectIntegral(CGRectNull)));
}

TEST(CGRect, IntersectionOfTouchingRectanglesIsEmptyNotNull) {
    // The result is a strip of width 0 at x = 10: it has a place, so it is not null, but without
    // area it does not count as intersecting.
    const CGRect i = CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10));
    EXPECT_FALSE(CGRectIsNull(i));
    EXPECT_TRUE(CGRectIsEmpty(i));
    EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10)));
}

TEST(CGRect, ContainsPointIsHalfOpen) {
    const CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(0, 0)));
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(10, 5)));
    // The inner rectangle ends at 2 + 8 = 10, on the edge. That is allowed for a rectangle, though
    // a point at 10 is outside.
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(2, 2, 8, 8)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(2, 2, 9, 8)));
}

TEST(CGAffineTransform, ConcatAppliesTheFirstTransformFirst) {
    const CGAffineTransform translate = CGAffineTransformMakeTranslation(10, 0);
    const CGAffineTransform scale = CGAffineTransformMakeScale(2, 2);
    const CGPoint p = CGPointMake(1, 1);
    const CGPoint translatedThenScaled = CGPointApplyAffineTransform(p, CGAffineTransformConcat(translate, scale));
    // (1 + 10) × 2 = 22; the other order would give 1 × 2 + 10 = 12.
    EXPECT_DOUBLE_EQ(translatedThenScaled.x, 22);
    EXPECT_DOUBLE_EQ(translatedThenScaled.y, 2);
    // CGAffineTransformTranslate(t, …) translates before t.
    const CGPoint q = CGPointApplyAffineTransform(p, CGAffineTransformTranslate(scale, 10, 0));
    EXPECT_DOUBLE_EQ(q.x, 22);
}

TEST(CGAffineTransform, RotationAndInverse) {
    const CGAffineTransform r = CGAffineTransformMakeRotation(std::numbers::pi / 2);
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 0), r);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    const CGAffineTransform t = CGAffineTransformConcat(r, CGAffineTransformMakeTranslation(3, -2));
    const CGPoint back = CGPointApplyAffineTransform(CGPointApplyAffineTransform(CGPointMake(5, 7), t),
                                                     CGAffineTransformInvert(t));
    EXPECT_NEAR(back.x, 5, 1e-12);
    EXPECT_NEAR(back.y, 7, 1e-12);
    // The determinant is 1 × 1 - 1 × 1 = 0, so there is no inverse and the input comes back
    // unchanged.
    const CGAffineTransform singular = CGAffineTransformMake(1, 1, 1, 1, 0, 0);
    EXPECT_EQ(CGAffineTransformInvert(singular), singular);
}

TEST(CGAffineTransform, RectangleBoundingBox) {
    // Half a turn moves the corner (2, 1) to (-2, -1), which becomes the origin of the bounding
    // box.
    const CGRect r = CGRectApplyAffineTransform(CGRectMake(0, 0, 2, 1), CGAffineTransformMakeRotation(std::numbers::pi));
    EXPECT_NEAR(r.origin.x, -2, 1e-12);
    EXPECT_NEAR(r.origin.y, -1, 1e-12);
    EXPECT_NEAR(r.size.width, 2, 1e-12);
    EXPECT_NEAR(r.size.height, 1, 1e-12);
}

}  // namespace
