/*
 * Checks the bevel effect against shading worked out by BevelReference. The rendering tests set
 * the effect's properties, put the same values into a BevelSettings, and compare the composite
 * with a picture mixed from the reference's shadow and highlight amounts. Angles and contrast are
 * read back from the properties, so both sides use the value actually stored. The last test
 * renders nothing and looks only at how a resize and a mirroring change the properties.
 */
#include "EffectPictureTest.h"

#include "tests/engine/graph/BevelReference.h"
#include "engine/properties/KivProperties.h"

#include <cmath>

namespace {

class KivBevelEmbossEffectTest : public EffectPictureTest {
protected:
    // The layer with its bevel: inside the shape the content under the shadow
    // colour (black) where the shading is a shadow, under the highlight colour
    // (white) where it is a highlight.
    static std::vector<uint8_t> bevelled(const BevelSettings& settings) {
        // Computed once for the whole document, as one pair of shadow and highlight per pixel in
        // row order, and then looked up for each pixel.
        const auto shading = BevelReference::shade(alphaAt, kWidth, kHeight, settings);
        return picture([&](int x, int y) {
            if (!inShape(x, y)) return kBackdrop;
            const auto [shadow, highlight] = shading[size_t(y * kWidth + x)];
            // Shadow is tested first, and a pixel with neither keeps the plain content. At an
            // amount of 0.5 the content's red of 0.8 becomes 0.4 in shadow and 0.9 in highlight.
            if (shadow > 0) return mix(kContent, {0, 0, 0}, shadow);
            if (highlight > 0) return mix(kContent, {1, 1, 1}, highlight);
            return kContent;
        });
    }
};

TEST_F(KivBevelEmbossEffectTest, ANewBevelShadesTheInsideEdgeLitFromThirtyDegrees) {
    const auto bevel = effect(QStringLiteral("bevelEmboss"));
    ASSERT_TRUE(bevel);
    const auto& values = *bevel->properties();
    // The values are read before anything is set, so these are the effect's defaults; position 2
    // is the inside bevel.
    EXPECT_EQ(values.integerForKey("position"), 2);
    EXPECT_NEAR(values.floatForKey("angle"), M_PI / 6, 1e-4);
    EXPECT_EQ(values.integerForKey("radius"), 3);
    EXPECT_EQ(values.integerForKey("blurRadius"), 3);
    EXPECT_EQ(values.floatForKey("contrast"), 0);
    EXPECT_EQ(values.floatForKey("shadowsOpacity"), 1);
    EXPECT_EQ(values.floatForKey("highlightsOpacity"), 1);
    bevel->setEffectEnabled(true);
    BevelSettings settings;
    // Only the angle is copied. The other settings stay at the defaults of BevelSettings, so the
    // pictures agree only while those match the effect's defaults.
    settings.angle = double(values.floatForKey("angle"));
    const auto expected = bevelled(settings);
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
    // Both sides of the band are drawn: darker and lighter than the content.
    int darker = 0, lighter = 0;
    // The loop looks at green alone, starting at byte 1 of each pixel. The content's green is 77
    // and the backdrop's 89, so darker means below 57 and lighter above 97. Counting in the
    // expected picture shows that the comparison above was not between two flat shapes.
    const int content = int(std::lround(kContent[1] * 255));
    for (size_t i = 1; i < expected.size(); i += 4) {
        darker += expected[i] < content - 20;
        lighter += expected[i] > content + 20 && expected[i] != int(std::lround(kBackdrop[1] * 255));
    }
    EXPECT_GT(darker, 30);
    EXPECT_GT(lighter, 30);
}

TEST_F(KivBevelEmbossEffectTest, OpacitiesPickWhatIsDrawn) {
    const auto bevel = effect(QStringLiteral("bevelEmboss"));
    ASSERT_TRUE(bevel);
    // Shadows go to 0 while highlights keep their default of 1, so only the lit side should be
    // drawn.
    bevel->properties()->setFloat(0, "shadowsOpacity");
    bevel->properties()->setFloat(6, "radius");
    bevel->properties()->setFloat(0, "blurRadius");
    bevel->properties()->setFloat(2, "angle");
    bevel->setEffectEnabled(true);
    BevelSettings settings;
    settings.radius = 6;
    // A blur radius of 0 checks the bevel without its smoothing step.
    settings.blurRadius = 0;
    settings.angle = double(bevel->properties()->floatForKey("angle"));
    settings.shadowsOpacity = 0;
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), bevelled(settings), kWidth, kHeight, 4, 2));

    // Both at 0: the layer as it is.
    bevel->properties()->setFloat(0, "highlightsOpacity");
    // The shadows are still at 0 from above, so neither side is left to draw.
    const auto plain = picture([&](int x, int y) { return inShape(x, y) ? kContent : kBackdrop; });
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), plain, kWidth, kHeight, 4, 2));
}

// Outside, the bevel joins the outer effects: it shades the backdrop around the shape.
TEST_F(KivBevelEmbossEffectTest, AnOutsideBevelShadesTheBackdropAroundTheShape) {
    const auto bevel = effect(QStringLiteral("bevelEmboss"));
    ASSERT_TRUE(bevel);
    // Position 1 is the outside bevel; the default tested above is 2.
    bevel->properties()->setInteger(1, "position");
    bevel->properties()->setFloat(0.5f, "contrast");
    bevel->setEffectEnabled(true);
    BevelSettings settings;
    settings.position = 1;
    settings.contrast = double(bevel->properties()->floatForKey("contrast"));
    settings.angle = double(bevel->properties()->floatForKey("angle"));
    const auto shading = BevelReference::shade(alphaAt, kWidth, kHeight, settings);
    const auto expected = picture([&](int x, int y) {
        // The reverse of bevelled: here the shape stays plain and the shading is mixed over the
        // backdrop, so that helper cannot be used.
        if (inShape(x, y)) return kContent;
        const auto [shadow, highlight] = shading[size_t(y * kWidth + x)];
        if (shadow > 0) return mix(kBackdrop, {0, 0, 0}, shadow);
        if (highlight > 0) return mix(kBackdrop, {1, 1, 1}, highlight);
        return kBackdrop;
    });
    EXPECT_TRUE(testsupport::pixelBytesNear(render(), expected, kWidth, kHeight, 4, 2));
}

TEST_F(KivBevelEmbossEffectTest, RadiiFollowAResizeAndTheLightATurn) {
    struct Case {
        double scale;
        int radius, blurRadius;
    };
    // Half of 3 is 1.5, which rounds to 2 for both radii. A tenth is 0.3, where the radius stops
    // at 1 but the blur radius may reach 0.
    for (const Case c : {Case{0.5, 2, 2}, Case{0.1, 1, 0}}) {
        SCOPED_TRACE(c.scale);
        const auto bevel = effect(QStringLiteral("bevelEmboss"));
        ASSERT_TRUE(bevel);
        // Both rounds work on the same layer's effect, so the radii are put back to 3 before each
        // scaling.
        bevel->properties()->setFloat(3, "radius");
        bevel->properties()->setFloat(3, "blurRadius");
        bevel->resizeWithScale(c.scale, 1);
        EXPECT_EQ(bevel->properties()->integerForKey("radius"), c.radius);
        EXPECT_EQ(bevel->properties()->integerForKey("blurRadius"), c.blurRadius);
    }
    const auto bevel = effect(QStringLiteral("bevelEmboss"));
    // Mirrored left to right, light from 30° comes from 150°.
    bevel->transformWithLinearPart(-1, 0, 0, 1);
    // The test never sets the angle, so it starts from the default π/6. Negating x turns an angle
    // a into π − a, here 180 − 30 = 150 degrees.
    EXPECT_NEAR(bevel->properties()->floatForKey("angle") * 180 / M_PI, 150, 0.01);
}

}  // namespace
