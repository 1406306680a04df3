#include "EffectPictureTest.h"

#include "engine/document/KivFillEffect.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivShadowEffect.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivNode3.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/properties/KivProperties.h"

#include <cmath>

namespace {

class KivShadowEffectTest : public EffectPictureTest {};

// A new drop shadow (radius 15, distance 5 at 90°, black at half opacity)
// is the shape's blurred alpha moved 5 pixels down, under the layer.
TEST_F(KivShadowEffectTest, DropShadowIsTheBlurredSilhouetteMovedAlongTheAngleUnderTheLayer) {
    const auto shadow = effect(QStringLiteral("dropShadow"));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->properties()->integerForKey("radius"), 15);
    EXPECT_EQ(shadow->properties()->integerForKey("distance"), 5);
    EXPECT_FLOAT_EQ(shadow->properties()->floatForKey("angle"), float(M_PI / 2));
    EXPECT_FLOAT_EQ(shadow->properties()->floatForKey("opacity"), 0.5f);
    shadow->setEffectEnabled(true);
    const auto blurred = blurredAlpha(15, false);
    const auto expected = picture([&](int x, int y) {
        if (inShape(x, y)) return kContent;
        return mix(kBackdrop, {0, 0, 0}, 0.5 * at(blurred, x, y - 5));
    });
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
}

// The inner shadow is the blurred surroundings moved the same way, drawn
// inside the shape only; here in red at full opacity and hardness 0.5.
TEST_F(KivShadowEffectTest, InnerShadowIsTheBlurredSurroundingsMovedInsideTheShape) {
    const auto shadow = effect(QStringLiteral("innerShadow"));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->properties()->integerForKey("radius"), 10);
    shadow->properties()->setFloat(1, "opacity");
    shadow->properties()->setFloat(0.5f, "hardness");
    shadow->properties()->setFloat(0, "angle");
    shadow->setColor(Color::colorWithRed(1, 0, 0, 1));
    shadow->setEffectEnabled(true);
    const auto blurred = blurredAlpha(10, true);
    const auto expected = picture([&](int x, int y) {
        if (!inShape(x, y)) return kBackdrop;
        // At angle 0 the shadow is cast 5 pixels to the right; hardness h
        // divides the blurred alpha by 1 − h.
        return mix(kContent, {1, 0, 0}, std::min(1.0, at(blurred, x - 5, y) / 0.5));
    });
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
}

TEST_F(KivShadowEffectTest, AngleTurnsWithTheLayer) {
    struct Case {
        double degrees;
        double m00, m10, m01, m11;
        double turned;
    };
    // (x, y) → (−y, x); (x, y) → (−x, −y); (x, y) → (−x, y).
    const Case cases[] = {{90, 0, 1, -1, 0, -180}, {90, -1, 0, 0, -1, -90}, {30, -1, 0, 0, 1, 150}, {30, 1, 0, 0, 1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const auto shadow = effect(QStringLiteral("dropShadow"));
        ASSERT_TRUE(shadow);
        shadow->properties()->setFloat(float(c.degrees * M_PI / 180), "angle");
        shadow->transformWithLinearPart(c.m00, c.m10, c.m01, c.m11);
        EXPECT_NEAR(shadow->properties()->floatForKey("angle") * 180 / M_PI, c.turned, 0.01);
    }
}

TEST_F(KivShadowEffectTest, RadiusAndDistanceFollowAResizeRoundedAndClamped) {
    struct Case {
        double scale;
        int radius, distance;
    };
    const Case cases[] = {{0.5, 8, 3}, {0.01, 1, 0}, {2, 30, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto shadow = effect(QStringLiteral("dropShadow"));
        ASSERT_TRUE(shadow);
        shadow->properties()->setFloat(15, "radius");
        shadow->properties()->setFloat(5, "distance");
        // Only the smaller of the two factors counts.
        shadow->resizeWithScale(c.scale, c.scale * 3);
        EXPECT_EQ(shadow->properties()->integerForKey("radius"), c.radius);
        EXPECT_EQ(shadow->properties()->integerForKey("distance"), c.distance);
    }
}

// Resizing or turning the image reaches the shadows of its layers, nested
// in a group or not; only enabled effects change, and undo restores them.
TEST_F(KivShadowEffectTest, AResizedOrTurnedImageScalesAndTurnsItsLayersShadow) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "in a group" : "at the top");
        if (nested) {
            const auto group = KivLayersGroup::initWithImage(image);
            image->rootLayers()->detachMerger(shape);
            image->rootLayers()->attachMerger(group, 1);
            group->attachMerger(shape, 0);
        }
        const auto shadow = effect(QStringLiteral("dropShadow"));
        const auto inner = effect(QStringLiteral("innerShadow"));
        ASSERT_TRUE(shadow && inner);
        shadow->properties()->setFloat(12, "radius");
        shadow->properties()->setFloat(8, "distance");
        shadow->properties()->setFloat(0, "angle");
        shadow->setEffectEnabled(true);
        inner->properties()->setFloat(12, "radius");

        image->resizeTo(CGSizeMake(kWidth / 2, kHeight / 2), KivInterpolationLinear, 72);
        EXPECT_EQ(shadow->properties()->integerForKey("radius"), 6);
        EXPECT_EQ(shadow->properties()->integerForKey("distance"), 4);
        EXPECT_EQ(inner->properties()->integerForKey("radius"), 12) << "a disabled effect keeps its values";
        image->undoManager()->undo();
        EXPECT_EQ(shadow->properties()->integerForKey("radius"), 12);
        EXPECT_EQ(shadow->properties()->integerForKey("distance"), 8);

        // A quarter turn to the right turns a shadow cast to the right downwards.
        image->imageTransformRotate90Right();
        EXPECT_NEAR(shadow->properties()->floatForKey("angle") * 180 / M_PI, 90, 0.01);
        image->undoManager()->undo();
        EXPECT_NEAR(shadow->properties()->floatForKey("angle"), 0, 1e-4);
    }
}

// The top layer of a pass-through group composites through both of its
// chains: its own, which the group shows, and the group chain, which its group
// merge node reads; no merge node of either is left unread.
TEST_F(KivShadowEffectTest, TheTopLayerOfAPassThroughGroupLeavesNoUnreadMergeNodes) {
    const auto shadow = effect(QStringLiteral("dropShadow"));
    const auto inner = effect(QStringLiteral("innerShadow"));
    ASSERT_TRUE(shadow && inner);
    shadow->setEffectEnabled(true);
    inner->setEffectEnabled(true);
    const auto group = KivLayersGroup::initWithImage(image);
    image->rootLayers()->detachMerger(shape);
    image->rootLayers()->detachMerger(backdrop);
    image->rootLayers()->attachMerger(group, 0);
    group->attachMerger(backdrop, 0);
    group->attachMerger(shape, 1);
    group->effects()->fillEffect()->properties()->setInteger(KivBlendingPassThrough, "blending");
    EXPECT_FALSE(render().empty());
    for (const auto& read : {shadow, inner}) {
        EXPECT_TRUE(read->blendAndMergeNode()->hasParent());
        EXPECT_TRUE(read->groupBlendAndMergeNode()->hasParent());
    }
}

// Only effects that draw from a content node of their own count as slow.
TEST_F(KivShadowEffectTest, OnlyEffectsDrawingFromTheirOwnContentCountAsSlow) {
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(shape->effects());
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->isAnySlowEffectEnabled());
    effect(QStringLiteral("colorOverlay"))->setEffectEnabled(true);
    EXPECT_FALSE(set->isAnySlowEffectEnabled());
    effect(QStringLiteral("dropShadow"))->setEffectEnabled(true);
    EXPECT_TRUE(set->isAnySlowEffectEnabled());
}

TEST_F(KivShadowEffectTest, ShadowColourAndValuesGoWithTheStoredSet) {
    const auto shadow = effect(QStringLiteral("dropShadow"));
    ASSERT_TRUE(shadow);
    shadow->setColor(Color::colorWithRed(0.2, 0.4, 0.6, 1));
    shadow->properties()->setFloat(7, "distance");
    shadow->setEffectEnabled(true);
    const auto read = KivEffectSet::initWithDictionary(shape->effects()->dictionaryValue(), shape);
    const auto again = read->effectForKey(QStringLiteral("dropShadow"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->wasEnabled());
    EXPECT_EQ(again->properties()->integerForKey("distance"), 7);
    EXPECT_NEAR(again->color().green(), 0.4, 1e-6);
    EXPECT_NEAR(again->color().blue(), 0.6, 1e-6);
    read->cleanup();
}

}  // namespace
