/*
 * Checks where the gradient overlay places its end points, what it paints, how it seeds its
 * dither, and how its scale and angle follow transformations. The painting tests build a colour
 * strip in memory, wrap it in a minimal preset item and hand that to the effect before rendering.
 * The geometry test needs no render, as it calls the static point calculation directly. The seed
 * source is shared by the whole class, so the test that replaces it also puts it back.
 */
#include "EffectPictureTest.h"

#include "engine/document/KivGradientOverlayEffect.h"
#include "engine/document/KivGradientPresetItemInterface.h"
#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivPixelFormat.h"

#include <cmath>

namespace {

// A gradient item holding a strip made by the test.
class StripGradient : public KivGradientPresetItemInterface {
public:
    explicit StripGradient(std::shared_ptr<KivStorage2> strip) : strip_(std::move(strip)) {}
    std::shared_ptr<KivGradientPresetItemInterface> copyItem() const override {
        // Copies share the strip rather than its pixels; cleaning up one item drops only its own
        // reference.
        return std::make_shared<StripGradient>(strip_);
    }
    std::shared_ptr<KivStorage2> storage() override { return strip_; }
    void cleanup() override { strip_.reset(); }

private:
    std::shared_ptr<KivStorage2> strip_;
};

class KivGradientOverlayEffectTest : public EffectPictureTest {
protected:
    // A gradient of two opaque stops, as its 2048 × 2 strip: row 0 the high and
    // row 1 the low byte of every 16-bit channel.
    static std::shared_ptr<StripGradient> twoStops(const RGB& from, const RGB& to) {
        const int width = KivGradientOperation::StripWidth;
        std::vector<uint8_t> pixels(size_t(width) * 2 * 4);
        for (int i = 0; i < width; ++i) {
            // Dividing by width − 1 makes the last column exactly the second stop.
            const double t = i / double(width - 1);
            for (size_t c = 0; c < 4; ++c) {
                const double v = c == 3 ? 1.0 : from[c] + (to[c] - from[c]) * t;
                // A channel at 0.5 becomes 32768, stored as high byte 128 in row 0 and low byte 0
                // in row 1.
                const auto wide = uint16_t(std::lround(v * 65535));
                pixels[size_t(i) * 4 + c] = uint8_t(wide >> 8);
                pixels[size_t(width + i) * 4 + c] = uint8_t(wide & 0xff);
            }
        }
        return std::make_shared<StripGradient>(storageWithPixels(width, 2, KivPixelFormat::RGBA8, pixels, true));
    }

    // The cast gives null if the effect has another class, which the tests catch with their first
    // assertion.
    std::shared_ptr<KivGradientOverlayEffect> overlay() {
        return std::dynamic_pointer_cast<KivGradientOverlayEffect>(effect(QStringLiteral("gradientOverlay")));
    }
};

TEST_F(KivGradientOverlayEffectTest, PointsSpanTheBoundsAlongTheAngleDrawnInByTheScale) {
    struct Case {
        double angleDegrees, scale;
        int shape;
        CGPoint point1, point2;
    };
    const CGRect bounds = CGRectMake(0, 0, 100, 50);
    // The centre is (50, 25). A scale of 0.5 halves each point's distance from it, so x 0 and 100
    // become 25 and 75. A radial gradient starts at the centre itself. At 90° the line runs toward
    // larger y.
    const Case cases[] = {{0, 1, KivGradientShapeLinear, {0, 25}, {100, 25}},
                          {0, 0.5, KivGradientShapeLinear, {25, 25}, {75, 25}},
                          {0, 1, KivGradientShapeRadial, {50, 25}, {100, 25}},
                          {90, 1, KivGradientShapeLinear, {50, 0}, {50, 50}},
                          {180, 1, KivGradientShapeLinear, {100, 25}, {0, 25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angleDegrees * 100 + c.scale * 10 + c.shape);
        const auto [p1, p2] = KivGradientOverlayEffect::gradientPoints(bounds, c.angleDegrees * M_PI / 180, c.scale, c.shape);
        EXPECT_NEAR(p1.x, c.point1.x, 1e-3);
        EXPECT_NEAR(p1.y, c.point1.y, 1e-3);
        EXPECT_NEAR(p2.x, c.point2.x, 1e-3);
        EXPECT_NEAR(p2.y, c.point2.y, 1e-3);
    }
    // A null rectangle has an infinite origin, which must not reach the points.
    const auto [n1, n2] = KivGradientOverlayEffect::gradientPoints(CGRectNull, 0, 1, KivGradientShapeLinear);
    EXPECT_EQ(n1.x, 0);
    EXPECT_EQ(n2.y, 0);
}

// At angle 0 the gradient runs from the left to the right edge of the shape's
// bounds (x 30 to 66), from red to blue, inside the shape only.
TEST_F(KivGradientOverlayEffectTest, PaintsTheShapeWithTheGradientAcrossItsBounds) {
    const auto gradient = overlay();
    ASSERT_TRUE(gradient);
    const RGB from{1, 0, 0}, to{0, 0, 1};
    gradient->setGradientItem(twoStops(from, to));
    gradient->properties()->setFloat(0, "angle");
    // Dither would add noise that the computed picture does not have.
    gradient->properties()->setBool(false, "dither");
    gradient->setEffectEnabled(true);
    const auto expected = picture([&](int x, int y) {
        if (!inShape(x, y)) return kBackdrop;
        // The gradient is sampled at pixel centres over the width of 36: x 30 gives 0.5 / 36,
        // about 0.014, and x 65 gives 35.5 / 36, about 0.986.
        return mix(from, to, std::clamp((x + 0.5 - 30) / 36.0, 0.0, 1.0));
    });
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
}

// The dither seed is drawn once: later changes and renders keep it.
TEST_F(KivGradientOverlayEffectTest, TheDitherSeedIsDrawnOnceAndKept) {
    int draws = 0;
    // Successive draws give 5, 21, 37 and so on, so a second draw would change the seed as well as
    // the count.
    KivGradientOverlayEffect::setSeedSource([&] { return long(5 + 16 * draws++); });
    const auto gradient = overlay();
    ASSERT_TRUE(gradient);
    gradient->setGradientItem(twoStops(RGB{0, 0, 0}, RGB{1, 1, 1}));
    gradient->setEffectEnabled(true);
    const auto first = render();
    const auto seed = [&] { return gradient->finalizeNode()->operation()->parameter("ditherSeed").floatValue(); };
    EXPECT_FLOAT_EQ(seed(), KivGradientOverlayEffect::ditherSeed(5));
    // Opacity goes away and comes back, so the parameters are touched but end as they were; only a
    // new seed could make the second render differ.
    gradient->properties()->setFloat(0.5f, "opacity");
    gradient->properties()->setFloat(1, "opacity");
    EXPECT_EQ(render(), first);
    EXPECT_EQ(draws, 1);
    // The source refers to a local variable of this test and must not outlive it.
    KivGradientOverlayEffect::setSeedSource(nullptr);
}

TEST_F(KivGradientOverlayEffectTest, ScaleFollowsAResizeAndAngleATurn) {
    const auto gradient = overlay();
    ASSERT_TRUE(gradient);
    // The smaller of the two factors is applied.
    gradient->resizeWithScale(0.5, 0.7);
    EXPECT_FLOAT_EQ(gradient->properties()->floatForKey("scale"), 0.5f);
    // 0.5 × 0.001 falls below the lowest scale, 0.01, and is held there.
    gradient->resizeWithScale(0.001, 1);
    EXPECT_FLOAT_EQ(gradient->properties()->floatForKey("scale"), 0.01f);
    // A quarter turn (x, y) → (−y, x) takes 90° to −180°.
    gradient->transformWithLinearPart(0, 1, -1, 0);
    // The same direction could be written as +180°; the test pins the negative form.
    EXPECT_NEAR(gradient->properties()->floatForKey("angle"), -M_PI, 1e-4);
}

}  // namespace
