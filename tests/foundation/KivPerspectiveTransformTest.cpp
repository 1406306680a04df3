/*
 * Checks a 3-by-3 matrix that maps points with a perspective division: x' = (m00·x + m01·y + m02)
 * / w and y' = (m10·x + m11·y + m12) / w, where w = m20·x + m21·y + m22. Transforms are built from
 * a rectangle and four target corners, or written out field by field, and are then inverted,
 * joined, converted and applied to points with known results. Results that come out exactly are
 * compared exactly; the others get a small tolerance.
 */
#include "foundation/KivPerspectiveTransform.h"
#include "foundation/NSValueKivPrPoint.h"

#include <gtest/gtest.h>

namespace {

// Compares field by field, not up to a common factor: a matrix with all fields doubled maps points
// identically but fails here.
void expectNear(const KivPerspectiveTransform& a, const KivPerspectiveTransform& b, double tolerance) {
    const double av[] = {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22};
    const double bv[] = {b.m00, b.m01, b.m02, b.m10, b.m11, b.m12, b.m20, b.m21, b.m22};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(av[i], bv[i], tolerance) << "field " << i;
}

void expectMaps(const KivPerspectiveTransform& t, CGPoint from, CGPoint to, double tolerance) {
    const CGPoint mapped = KivPerspectiveTransformApplyToPoint(t, from.x, from.y);
    EXPECT_NEAR(mapped.x, to.x, tolerance) << from.x << "," << from.y;
    EXPECT_NEAR(mapped.y, to.y, tolerance) << from.x << "," << from.y;
}

TEST(KivPerspectiveTransform, UnitSquareOntoAKite) {
    // The corners are given row by row, not around the outline: the last one is the image of (1,
    // 1). There w = 1 - 2/3 = 1/3 and the numerators are 2/3, which gives 2. At (0.5, 0.5) it is
    // (1/3) / (2/3) = 0.5.
    const auto t = KivPerspectiveTransformMakeRectToQuad(CGRectMake(0, 0, 1, 1), {0, 0}, {1, 0}, {0, 1}, {2, 2});
    expectNear(t, KivPerspectiveTransform{2.0 / 3, 0, 0, 0, 2.0 / 3, 0, -1.0 / 3, -1.0 / 3, 1}, 1e-15);
    expectMaps(t, {1, 1}, {2, 2}, 1e-12);
    expectMaps(t, {0.5, 0.5}, {0.5, 0.5}, 1e-12);
}

TEST(KivPerspectiveTransform, ParallelogramTargetsGiveAffineTransforms) {
    const auto translation = KivPerspectiveTransformMakeRectToQuad(CGRectMake(10, 20, 100, 50), {0, 0}, {100, 0},
                                                                   {0, 50}, {100, 50});
    EXPECT_EQ(translation, KivPerspectiveTransformMakeTranslation(-10, -20));
    const CGRect rect = CGRectMake(10, 20, 100, 50);
    EXPECT_TRUE(KivPerspectiveTransformIsIdentity(
        KivPerspectiveTransformMakeRectToQuad(rect, {10, 20}, {110, 20}, {10, 70}, {110, 70})));
    // Zero width: the rectangle is not scaled along x.
    const auto flat = KivPerspectiveTransformMakeRectToQuad(CGRectMake(5, 0, 0, 1), {0, 0}, {3, 0}, {0, 1}, {3, 1});
    expectMaps(flat, {6, 1}, {3, 1}, 0);
    expectMaps(flat, {5, 0}, {0, 0}, 0);
}

TEST(KivPerspectiveTransform, GeneralQuadrilateralAndItsInverse) {
    const CGPoint quad[] = {{10, 10}, {90, 20}, {0, 100}, {110, 90}};
    const auto t = KivPerspectiveTransformMakeRectToQuad(CGRectMake(0, 0, 100, 100), quad[0], quad[1], quad[2], quad[3]);
    expectMaps(t, {0, 0}, quad[0], 1e-9);
    expectMaps(t, {100, 0}, quad[1], 1e-9);
    expectMaps(t, {0, 100}, quad[2], 1e-9);
    expectMaps(t, {100, 100}, quad[3], 1e-9);
    // Straight lines stay straight, so the centre lands where the target's diagonals cross, at
    // about (58.03, 48.42), and not at the average of the corners, (52.5, 55).
    expectMaps(t, {50, 50}, {58.0263, 48.4211}, 1e-4);
    const auto inverse = KivPerspectiveTransformInvert(t);
    expectMaps(inverse, quad[3], {100, 100}, 1e-9);
    // The comparison is by field, so the product has to be the identity itself and not merely a
    // multiple of it.
    expectNear(KivPerspectiveTransformConcat(t, inverse), KivPerspectiveTransform{}, 1e-12);
}

TEST(KivPerspectiveTransform, InversionOfSingularAndIdentity) {
    // The second row is twice the first, so the determinant is 0. The input comes back unchanged,
    // which means a caller can't recognise failure by looking for a special value.
    const KivPerspectiveTransform singular{1, 2, 3, 2, 4, 6, 0, 0, 1};
    EXPECT_EQ(KivPerspectiveTransformInvert(singular), singular);
    EXPECT_EQ(KivPerspectiveTransformInvert(KivPerspectiveTransform{}), KivPerspectiveTransform{});
    const KivPerspectiveTransform scale{2, 0, 4, 0, 4, -8, 0, 0, 1};
    // x' = 2x + 4 turns into x = 0.5x' - 2, and y' = 4y - 8 into y = 0.25y' + 2. These numbers are
    // exact in binary, so plain equality is suitable.
    EXPECT_EQ(KivPerspectiveTransformInvert(scale), (KivPerspectiveTransform{0.5, 0, -2, 0, 0.25, 2, 0, 0, 1}));
}

TEST(KivPerspectiveTransform, ConcatAppliesTheFirstArgumentFirst) {
    const auto move = KivPerspectiveTransformMakeTranslation(10, 0);
    const KivPerspectiveTransform scale{2, 0, 0, 0, 2, 0, 0, 0, 1};
    // Moving first gives (1 + 10)·2 = 22; scaling first gives 1·2 + 10 = 12.
    expectMaps(KivPerspectiveTransformConcat(move, scale), {1, 1}, {22, 2}, 0);
    expectMaps(KivPerspectiveTransformConcat(scale, move), {1, 1}, {12, 2}, 0);
    const KivPerspectiveTransform perspective{1, 0.5, 3, 0.25, 1, -2, 0.01, 0.02, 1};
    EXPECT_EQ(KivPerspectiveTransformTranslate(perspective, 5, 7),
              KivPerspectiveTransformConcat(perspective, KivPerspectiveTransformMakeTranslation(5, 7)));
    // The translation acts after the perspective division, so the mapped point shifts by exactly 5
    // and 7 whatever its weight.
    expectMaps(KivPerspectiveTransformTranslate(perspective, 5, 7), {3, 4},
               [&] {
                   CGPoint p = KivPerspectiveTransformApplyToPoint(perspective, 3, 4);
                   return CGPointMake(p.x + 5, p.y + 7);
               }(),
               1e-12);
}

TEST(KivPerspectiveTransform, PointWithZeroWeightIsNotDivided) {
    const KivPerspectiveTransform t{2, 0, 1, 0, 3, 2, 1, 0, -1};
    // The undivided numerators are returned: 2·1 + 1 = 3 and 3·5 + 2 = 17.
    expectMaps(t, {1, 5}, {3, 17}, 0);  // w = 1·1 - 1 = 0
}

TEST(KivPerspectiveTransform, AffineTestAndConversions) {
    KivPerspectiveTransform t;
    // The two values bracket the tolerance: 1e-9 still counts as zero, 1e-8 no longer does.
    t.m20 = 1e-9;
    EXPECT_TRUE(KivPerspectiveTransformIsAffine(t));
    t.m20 = 1e-8;
    EXPECT_FALSE(KivPerspectiveTransformIsAffine(t));
    t = KivPerspectiveTransform{};
    t.m21 = -2e-8;
    t.m22 = 5;
    EXPECT_FALSE(KivPerspectiveTransformIsAffine(t));
    EXPECT_FALSE(KivPerspectiveTransformIsIdentity(t));

    const CGAffineTransform affine = CGAffineTransformMake(1, 2, 3, 4, 5, 6);
    const auto lifted = KivPerspectiveTransformMakeWithAffineTransform(affine);
    // The affine type lists its coefficients by column, so the linear part is transposed on the
    // way in: x' = 1·x + 3·y + 5 and y' = 2·x + 4·y + 6. The point (7, 8) becomes (36, 52) by
    // either route.
    EXPECT_EQ(lifted, (KivPerspectiveTransform{1, 3, 5, 2, 4, 6, 0, 0, 1}));
    EXPECT_EQ(KivPerspectiveTransformGetAffineTransform(lifted), affine);
    const CGPoint viaAffine = CGPointApplyAffineTransform({7, 8}, affine);
    expectMaps(lifted, {7, 8}, viaAffine, 0);
}

TEST(KivPerspectiveTransform, BoxingKeepsAllNineFields) {
    // Nine different values reveal any swapped fields, and the 9 in m22 shows that boxing doesn't
    // rescale the matrix.
    const KivPerspectiveTransform t{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(KivPerspectiveTransformValue(valueWithKivPerspectiveTransform(t)), t);
    // A variant that holds no transform reads as the identity.
    EXPECT_EQ(KivPerspectiveTransformValue(QVariant()), KivPerspectiveTransform{});
}

}  // namespace
