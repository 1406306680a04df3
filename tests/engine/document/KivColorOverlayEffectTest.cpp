/*
 * Draws a test shape with the colour overlay effect and compares each pixel with a picture worked
 * out on the CPU, first opaque and then at 40 % in multiply, the second check building on the
 * state the first one leaves.
 */
#include "EffectPictureTest.h"

#include "engine/graph/KivBlending.h"
#include "engine/properties/KivProperties.h"

namespace {

class KivColorOverlayEffectTest : public EffectPictureTest {};

TEST_F(KivColorOverlayEffectTest, PaintsTheShapeInItsColourAndLeavesTheRestAlone) {
    const auto overlay = effect(QStringLiteral("colorOverlay"));
    ASSERT_TRUE(overlay);
    // A fresh overlay is opaque white, so the colour set next has to reach the drawing for the
    // picture to match.
    EXPECT_EQ(overlay->color(), Color::colorWithRed(1, 1, 1, 1));
    overlay->setColor(Color::colorWithRed(0.1, 0.6, 0.9, 1));
    overlay->setEffectEnabled(true);
    const RGB colour{0.1, 0.6, 0.9};
    EXPECT_TRUE(testsupport::pixelBytesNear(
        render(), picture([&](int x, int y) { return inShape(x, y) ? colour : kBackdrop; }), kWidth, kHeight, 4, 2));

    // At 40 % in multiply the content shows through, darkened.
    overlay->properties()->setFloat(0.4f, "opacity");
    overlay->properties()->setInteger(KivBlendingMultiply, "blending");
    const auto expected = picture([&](int x, int y) {
        if (!inShape(x, y)) return kBackdrop;
        RGB product{};
        for (size_t c = 0; c < 3; ++c) product[c] = kContent[c] * colour[c];
        return mix(kContent, product, 0.4);
    });
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
}

}  // namespace
