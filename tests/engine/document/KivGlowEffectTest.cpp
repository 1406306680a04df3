/*
 * Renders the outer and inner glow on a test shape and compares each render with a picture worked
 * out pixel by pixel. Type 1 is checked against the brute-force distance search of the fixture,
 * any other type against the blurred alpha that the base fixture supplies. The remaining tests
 * skip rendering: one watches the operation of the content node while properties change, the other
 * the radius while the effect is resized.
 */
#include "EffectPictureTest.h"

#include "engine/document/KivGlowEffect.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"

#include <cmath>
#include <limits>

namespace {

class KivGlowEffectTest : public EffectPictureTest {
protected:
    // The distance falloff found by trying every pixel: D to the nearest
    // pixel of the shape (outside) or of its surroundings (inside), alpha
    // 1 − D / (r + 1), anti-aliased over the last pixel.
    static double falloff(int x, int y, int radius, bool inside) {
        // Pixels on the other side of the outline get no glow, so the formula below only sees a
        // distance of at least 1.
        if (inShape(x, y) != inside) return 0;
        double distance = std::numeric_limits<double>::infinity();
        // The search goes one pixel past every edge of the picture, so that surroundings beyond it
        // also count.
        for (int qy = -1; qy <= kHeight; ++qy)
            for (int qx = -1; qx <= kWidth; ++qx)
                if (inShape(qx, qy) != inside) distance = std::min(distance, std::hypot(double(qx - x), double(qy - y)));
        const double reach = radius + 1.0;
        // With radius 10 the reach is 11, so a pixel at distance 1 gets 1 − 1/11, about 0.91.
        double v = 1 - distance / reach;
        const double last = reach - distance;
        // At distance 10.5 of 11 the remaining 0.5 halves the alpha, from 0.045 to 0.023. An
        // infinite distance, when no opposite pixel exists, ends here as 0.
        if (last < 0) v = 0;
        else if (last < 1) v *= last;
        return std::max(0.0, v);
    }
};

TEST_F(KivGlowEffectTest, OuterGlowOfBothTypesLightsTheBackdropAroundTheShape) {
    for (int type : {2, 1}) {
        SCOPED_TRACE(type);
        const auto glow = effect(QStringLiteral("outerGlow"));
        ASSERT_TRUE(glow);
        // The expected pictures below use this default of 10.
        EXPECT_EQ(glow->properties()->integerForKey("radius"), 10);
        glow->properties()->setInteger(type, "type");
        glow->properties()->setFloat(0.8f, "opacity");
        glow->setEffectEnabled(true);
        const auto blurred = blurredAlpha(10, false);
        const auto expected = picture([&](int x, int y) {
            if (inShape(x, y)) return kContent;
            const double alpha = type == 1 ? falloff(x, y, 10, false) : at(blurred, x, y);
            // The colour is left unset, so this also pins white as the default.
            return mix(kBackdrop, {1, 1, 1}, 0.8 * alpha);
        });
        EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
    }
}

TEST_F(KivGlowEffectTest, InnerGlowOfBothTypesAndPositionsLightsTheShapeInside) {
    struct Case {
        int type, position;
    };
    for (const Case c : {Case{2, 1}, Case{1, 1}, Case{2, 2}, Case{1, 2}}) {
        // A trace of 21 means type 2 at position 1.
        SCOPED_TRACE(c.type * 10 + c.position);
        const auto glow = effect(QStringLiteral("innerGlow"));
        ASSERT_TRUE(glow);
        glow->properties()->setInteger(c.type, "type");
        glow->properties()->setInteger(c.position, "position");
        glow->properties()->setInteger(6, "radius");
        glow->properties()->setFloat(1, "opacity");
        glow->setColor(Color::colorWithRed(0, 1, 0.5, 1));
        glow->setEffectEnabled(true);
        const auto blurred = blurredAlpha(6, true);
        const auto expected = picture([&](int x, int y) {
            if (!inShape(x, y)) return kBackdrop;
            double alpha = c.type == 1 ? falloff(x, y, 6, true) : at(blurred, x, y);
            // The centre glow fills the middle and fades toward the edge.
            if (c.position == 2) alpha = 1 - alpha;
            return mix(kContent, {0, 1, 0.5}, alpha);
        });
        EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
    }
}

TEST_F(KivGlowEffectTest, ChangingTheTypeReplacesTheContentOperationAndOnlyThat) {
    const auto glow = effect(QStringLiteral("outerGlow"));
    ASSERT_TRUE(glow);
    glow->setEffectEnabled(true);
    glow->updateParametersIfNecessary();
    const auto blur = glow->contentNode()->operation();
    ASSERT_TRUE(blur);
    glow->properties()->setFloat(0.3f, "hardness");
    glow->updateParametersIfNecessary();
    EXPECT_EQ(glow->contentNode()->operation(), blur);
    glow->properties()->setInteger(1, "type");
    glow->updateParametersIfNecessary();
    // A null operation would also differ from the old one, so it is ruled out first.
    ASSERT_TRUE(glow->contentNode()->operation());
    EXPECT_NE(glow->contentNode()->operation(), blur);
}

TEST_F(KivGlowEffectTest, RadiusFollowsAResize) {
    const auto glow = effect(QStringLiteral("innerGlow"));
    ASSERT_TRUE(glow);
    // The smaller factor counts: 10 × 0.25 is 2.5, whereas 0.5 would give 5.
    glow->resizeWithScale(0.25, 0.5);
    EXPECT_EQ(glow->properties()->integerForKey("radius"), 3);  // 2.5 rounded away from zero
    // 3 × 0.01 would round to 0; the radius stops at 1.
    glow->resizeWithScale(0.01, 0.01);
    EXPECT_EQ(glow->properties()->integerForKey("radius"), 1);
}

}  // namespace
