/*
 * Switches on the stroke effect over a picture of a known shape, renders it and compares the
 * pixels with a band found independently by falloffReference. A second check reads single columns
 * along one row, and a third looks only at how the stored radius is scaled. The tests fetch the
 * effect by name from the fixture and set its properties before asking for a render.
 */
#include "EffectPictureTest.h"

#include "engine/properties/KivProperties.h"
#include "tests/engine/graph/DistanceReference.h"

namespace {

class KivStrokeEffectTest : public EffectPictureTest {};

// The band, worked out by trying every pixel, replaces what lies under it: inside
// the shape the content gives way to the stroke colour; outside it the stroke
// drawn over the backdrop gives way to that backdrop at its anti-aliased rim.
TEST_F(KivStrokeEffectTest, StrokeOutsideInsideAndCentredReplacesTheBandAlongTheEdge) {
    const RGB colour{0.1, 0.9, 0.2};
    struct Case {
        int position, radius;
    };
    // Position 1 strokes outside the shape, 2 inside and 3 across the edge. Each round sets
    // position, radius and colour again, so none leans on the one before.
    for (const Case c : {Case{1, 3}, Case{2, 3}, Case{3, 4}, Case{1, 7}}) {
        SCOPED_TRACE(c.position * 100 + c.radius);
        const auto stroke = effect(QStringLiteral("stroke"));
        ASSERT_TRUE(stroke);
        stroke->properties()->setInteger(c.position, "position");
        stroke->properties()->setInteger(c.radius, "radius");
        stroke->setColor(Color::colorWithRed(colour[0], colour[1], colour[2], 1));
        stroke->setEffectEnabled(true);
        const auto band = falloffReference([](int x, int y) { return EffectPixel{0, 0, 0, uint8_t(inShape(x, y) ? 255 : 0)}; },
                                           kWidth, kHeight, DistanceCase{c.radius, 1.0, c.position, 0, 1});
        const auto expected = picture([&](int x, int y) {
            // The reference has four bytes per pixel and the band's strength is in the fourth.
            const double b = band[size_t(y * kWidth + x) * 4 + 3] / 255.0;
            if (inShape(x, y)) return c.position == 1 ? kContent : mix(kContent, colour, b);
            if (c.position == 2) return kBackdrop;
            // The rim is blended twice: at b = 0.5 the inner mix is half stroke colour and the
            // outer one keeps half of that, leaving a quarter.
            return mix(kBackdrop, mix(kBackdrop, colour, b), b);
        });
        EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
    }
}

TEST_F(KivStrokeEffectTest, ACentredStrokeOfFourReachesTwoPixelsEachSide) {
    const auto stroke = effect(QStringLiteral("stroke"));
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->properties()->integerForKey("radius"), 2);
    EXPECT_EQ(stroke->properties()->integerForKey("position"), 1);
    EXPECT_EQ(stroke->color(), Color::colorWithRed(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(stroke->properties()->floatForKey("opacity"), 1);
    stroke->properties()->setInteger(3, "position");
    stroke->properties()->setInteger(4, "radius");
    stroke->setEffectEnabled(true);
    const auto pixels = render();
    // Along row 40 the shape's left edge is at x = 30.
    const auto red = [&](int x) { return int(pixels[size_t(40 * kWidth + x) * 4]); };
    const int backdrop = int(std::lround(kBackdrop[0] * 255));
    const int content = int(std::lround(kContent[0] * 255));
    EXPECT_EQ(red(27), backdrop);
    // Columns 28 and 29 lie outside the edge at 30, columns 30 and 31 inside. They read 0 because
    // the default colour is black.
    for (int x = 28; x <= 31; ++x) EXPECT_EQ(red(x), 0) << x;
    EXPECT_EQ(red(32), content);
}

TEST_F(KivStrokeEffectTest, RadiusFollowsAResize) {
    const auto stroke = effect(QStringLiteral("stroke"));
    ASSERT_TRUE(stroke);
    stroke->properties()->setInteger(9, "radius");
    stroke->resizeWithScale(0.5, 1);
    // 9 × 0.5 is 4.5, so truncating to 4 would fail here.
    EXPECT_EQ(stroke->properties()->integerForKey("radius"), 5);
}

}  // namespace
