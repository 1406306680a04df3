/*
 * Checks how components are read from grey and RGB colours, how greyscale and random colours are
 * made, and that the checker brushes are shared objects. Many components are compared exactly, not
 * within a tolerance, so the precision used to compute them is part of what is tested.
 */
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "foundation/UIColorUIKit.h"

#include <gtest/gtest.h>

namespace {

TEST(UIColorAdditions, ComponentsOfGreyAndRGBColours) {
    struct Case {
        Color color;
        int model;
        double red, green, blue, alpha;
    };
    const Case cases[] = {
        {morvessanDarkGrayColor(), kColorSpaceModelMonochrome, 0.35, 0.35, 0.35, 1.0},
        {Color::colorWithWhite(0.5, 0.25), kColorSpaceModelMonochrome, 0.5, 0.5, 0.5, 0.25},
        {Color::colorWithRed(0.2, 0.4, 0.6, 0.8), kColorSpaceModelRGB, 0.2, 0.4, 0.6, 0.8},
        {morvessanOrangeColor(), kColorSpaceModelRGB, 1.0, 0.5, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorSpaceModel(c.color), c.model);
        EXPECT_TRUE(canProvideRGBComponents(c.color));
        EXPECT_EQ(red(c.color), c.red);
        EXPECT_EQ(green(c.color), c.green);
        EXPECT_EQ(blue(c.color), c.blue);
        EXPECT_EQ(alpha(c.color), c.alpha);
    }
}

TEST(UIColorAdditions, GrayscaleKeepsAlpha) {
    const Color grey = convertToGrayscale(Color::colorWithRed(1.0, 0.0, 0.0, 0.5));
    EXPECT_TRUE(grey.isGrey());
    // Only red is set, so the grey level is red's weight alone, 0.299 × 1.
    EXPECT_DOUBLE_EQ(red(grey), 0.299);
    EXPECT_EQ(alpha(grey), 0.5);
}

TEST(UIColorAdditions, RandomColoursStayBelowOne) {
    for (int i = 0; i < 200; ++i) {
        const Color color = randomColor();
        for (const double component : {red(color), green(color), blue(color)}) {
            EXPECT_GE(component, 0.0);
            // The bound is divided in float and then widened, since 254.0 / 255.0 in double is a
            // slightly different number.
            EXPECT_LE(component, static_cast<double>(254.0f / 255.0f));
        }
        EXPECT_EQ(alpha(color), 1.0);
    }
}

TEST(UIColorUIKit, AccentComponentsAreSinglePrecisionQuotients) {
    EXPECT_EQ(green(iOSRed()), static_cast<double>(59.0f / 255.0f));
    EXPECT_NE(green(iOSRed()), 59.0 / 255.0);
    EXPECT_EQ(blue(navigationBarEditModeBlue()), static_cast<double>(254.0f / 255.0f));
    EXPECT_EQ(alpha(iOSBlue()), 1.0);
}

TEST(UIColorInterface, CheckerPatternsAreBuiltOnceAndShared) {
    const QBrush& light = morvessanLightCheckersPattern();
    // Comparing addresses shows that the second call returns the same brush, not an equal copy.
    EXPECT_EQ(&light, &morvessanLightCheckersPattern());
    EXPECT_EQ(&morvessanCanvasCheckersPattern(), &morvessanCanvasCheckersPattern());
    const QImage texture = light.textureImage();
    ASSERT_FALSE(texture.isNull());
    // Twelve points hold two squares across, so the ends of the top row differ. The last pixel is
    // found from the pixel width, which depends on the image's scale.
    EXPECT_EQ(texture.deviceIndependentSize(), QSizeF(12.0, 12.0));
    EXPECT_EQ(texture.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(texture.pixel(texture.width() - 1, 0), qRgb(217, 217, 217));
}

}  // namespace
