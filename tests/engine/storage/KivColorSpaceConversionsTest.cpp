/*
 * Checks the conversions between RGB and HSV, HSL, CMYK and Lab, with RGB channels and hue running
 * from 0 to 1. Three reference formulas at the top work in double precision, independently of the
 * tested functions. Forward HSV and HSL results are pushed through the reference inverse and then
 * through the program's own, so both directions must be right for kSamples to come back. Fixed
 * rows cover ties, out-of-range input and values that must be hit exactly.
 */
#include "engine/storage/KivColorSpaceConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Triple = std::array<double, 3>;

// Textbook HSV to RGB: each channel n (5 red, 3 green, 1 blue) is
// v - v s max(0, min(k, 4 - k, 1)) with k = (n + 6 h) mod 6.
Triple referenceHSVToRGB(double h, double s, double v) {
    Triple rgb;
    const double n[3] = {5, 3, 1};
    for (int c = 0; c < 3; ++c) {
        // For hue 1/6, red has k = 6 mod 6 = 0 and green k = 4, both leaving v, while blue has k =
        // 2 and drops to v - v s: yellow.
        const double k = std::fmod(n[c] + 6 * h, 6.0);
        rgb[c] = v - v * s * std::max(0.0, std::min({k, 4 - k, 1.0}));
    }
    return rgb;
}

// Textbook HSL to RGB: l - a max(-1, min(k - 3, 9 - k, 1)) with k = (n + 12 h)
// mod 12 for n = 0, 8, 4 and a = s min(l, 1 - l).
Triple referenceHSLToRGB(double h, double s, double l) {
    Triple rgb;
    const double n[3] = {0, 8, 4};
    const double a = s * std::min(l, 1 - l);
    for (int c = 0; c < 3; ++c) {
        const double k = std::fmod(n[c] + 12 * h, 12.0);
        // Pure red, h = 0, s = 1, l = 0.5, has a = 0.5: red gets k = 0, limited to -1, so 1; green
        // with k = 8 and blue with k = 4 get 0.
        rgb[c] = l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    }
    return rgb;
}

// The CIE definitions in double precision with the sRGB transfer function and
// the four-digit sRGB matrix (D65).
Triple referenceRGBToLab(double r, double g, double b) {
    const auto linear = [](double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; };
    const double R = linear(r), G = linear(g), B = linear(b);
    const double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
    const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
    const double Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
    // The two branches of f meet at e: k e = 8, and (8 + 16) / 116 = 6 / 29, the cube root of 216
    // / 24389.
    const double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    const auto f = [&](double t) { return t > e ? std::cbrt(t) : (k * t + 16) / 116; };
    return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

// {0.03, 0.02, 0.01} stays below 0.04045 and so runs the linear part of the sRGB curve; greys have
// no hue, and equal channels exercise ties.
const Triple kSamples[] = {
    {0, 0, 0},       {1, 1, 1},     {0.5, 0.5, 0.5}, {1, 0, 0},      {0, 1, 0},         {0, 0, 1},
    {1, 1, 0},       {0, 1, 1},     {1, 0, 1},       {0.2, 0.4, 0.6}, {0.9, 0.1, 0.35}, {0.25, 0.75, 0.5},
    {0.03, 0.02, 0.01}, {0.6, 0.6, 0.2}, {0.3, 0.8, 0.8}, {0.7, 0.2, 0.7}, {0.99, 0.98, 0.01},
};

void expectNear(const Triple& actual, const Triple& expected, double tolerance) {
    // A tolerance of 0 demands exact equality.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "component " << c;
}

TEST(KivColorSpaceConversions, HSVMatchesTheTextbookFormulaBothWays) {
    for (const Triple& rgb : kSamples) {
        SCOPED_TRACE(testing::Message() << rgb[0] << ", " << rgb[1] << ", " << rgb[2]);
        Triple hsv, back;
        KivRGBToHSV(rgb[0], rgb[1], rgb[2], &hsv[0], &hsv[1], &hsv[2]);
        EXPECT_GE(hsv[0], 0.0);
        EXPECT_LT(hsv[0], 1.0);
        // Comparing colours instead of hues avoids fixing a hue for greys, where every hue gives
        // the same colour.
        expectNear(referenceHSVToRGB(hsv[0], hsv[1], hsv[2]), rgb, 1e-12);
        KivHSVToRGB(hsv[0], hsv[1], hsv[2], &back[0], &back[1], &back[2]);
        expectNear(back, rgb, 1e-12);
    }
}

TEST(KivColorSpaceConversions, HSLMatchesTheTextbookFormulaBothWays) {
    for (const Triple& rgb : kSamples) {
        SCOPED_TRACE(testing::Message() << rgb[0] << ", " << rgb[1] << ", " << rgb[2]);
        Triple hsl, back;
        KivRGBToHSL(rgb[0], rgb[1], rgb[2], &hsl[0], &hsl[1], &hsl[2]);
        expectNear(referenceHSLToRGB(hsl[0], hsl[1], hsl[2]), rgb, 1e-12);
        KivHSLToRGB(hsl[0], hsl[1], hsl[2], &back[0], &back[1], &back[2]);
        expectNear(back, rgb, 1e-12);
    }
}

TEST(KivColorSpaceConversions, HueTiesSectorsAndLimits) {
    struct Row {
        Triple rgb;
        Triple hsv;
    };
    // For magenta the red sector gives (0 - 1) / 6 = -1/6, which has to wrap to 5/6 to stay within
    // 0 to 1.
    const Row rows[] = {
        {{1, 0, 0}, {0, 1, 1}},
        {{1, 0, 1}, {5.0 / 6, 1, 1}},      // red and blue tie: red decides
        {{1, 1, 0}, {1.0 / 6, 1, 1}},      // red and green tie: red decides
        {{0, 1, 1}, {0.5, 1, 1}},          // green and blue tie: green decides
        {{0.5, 0.5, 0.5}, {0, 0, 0.5}},
        {{2, -1, 0}, {0, 1, 1}},           // limited to (1, 0, 0) first
    };
    for (const Row& row : rows) {
        Triple hsv;
        KivRGBToHSV(row.rgb[0], row.rgb[1], row.rgb[2], &hsv[0], &hsv[1], &hsv[2]);
        expectNear(hsv, row.hsv, 1e-15);
    }
    Triple rgb;
    KivHSVToRGB(1, 1, 1, &rgb[0], &rgb[1], &rgb[2]);  // a full turn is red again
    expectNear(rgb, {1, 0, 0}, 0);
    KivHSVToRGB(0.5, 1, 1, &rgb[0], &rgb[1], &rgb[2]);
    expectNear(rgb, {0, 1, 1}, 0);
    KivHSVToRGB(0.37, 0, 0.25, &rgb[0], &rgb[1], &rgb[2]);
    expectNear(rgb, {0.25, 0.25, 0.25}, 0);
    KivHSLToRGB(1, 1, 0.5, &rgb[0], &rgb[1], &rgb[2]);
    expectNear(rgb, {1, 0, 0}, 0);
    // Here a = 0.25, with k = 3, 11 and 7 for red, green and blue, so the offsets from l are 0, +a
    // and -a.
    KivHSLToRGB(0.25, 1, 0.75, &rgb[0], &rgb[1], &rgb[2]);
    expectNear(rgb, {0.75, 1, 0.5}, 1e-15);
    KivHSLToRGB(0.8, 0.6, 0, &rgb[0], &rgb[1], &rgb[2]);
    expectNear(rgb, {0, 0, 0}, 0);
}

TEST(KivColorSpaceConversions, CMYKTakesAsMuchBlackAsPossible) {
    struct Row {
        Triple rgb;
        std::array<double, 4> cmyk;
    };
    // Black is 1 minus the largest channel and the inks share what remains: (0.5, 0.25, 0.25) has
    // k = 0.5 and magenta (0.5 - 0.25) / 0.5 = 0.5. For black nothing remains, and the inks must
    // be 0 instead of 0 / 0.
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{1, 1, 1}, {0, 0, 0, 0}},
        {{1, 0, 0}, {0, 1, 1, 0}},
        {{0.5, 0.25, 0.25}, {0, 0.5, 0.5, 0.5}},
        {{-2, 3, 0.5}, {1, 0, 0.5, 0}},  // channels limited first
    };
    for (const Row& row : rows) {
        std::array<double, 4> cmyk;
        KivRGBToCMYK(row.rgb[0], row.rgb[1], row.rgb[2], &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(cmyk[c], row.cmyk[c], 1e-15) << c;
        Triple back;
        KivCMYKToRGB(cmyk[0], cmyk[1], cmyk[2], cmyk[3], &back[0], &back[1], &back[2]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], std::clamp(row.rgb[c], 0.0, 1.0), 1e-15) << c;
    }
}

TEST(KivColorSpaceConversions, CMYKToRGBMultipliesInkByBlackAfterLimiting) {
    struct Row {
        double c, m, y, k;
        double r, g, b;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 1, 1, 1},
        {0.3, 0.7, 0.1, 1, 0, 0, 0},  // full black whatever the rest
        {0.2, 0.4, 1, 0.5, 0.4, 0.3, 0},
        {-1, 2, 0.5, -3, 1, 0, 0.5},  // each amount limited to 0..1
    };
    for (const Row& row : rows) {
        // No row expects -1, so an output left unwritten is noticed.
        double r = -1, g = -1, b = -1;
        KivCMYKToRGB(row.c, row.m, row.y, row.k, &r, &g, &b);
        EXPECT_DOUBLE_EQ(r, row.r);
        EXPECT_DOUBLE_EQ(g, row.g);
        EXPECT_DOUBLE_EQ(b, row.b);
    }
}

TEST(KivColorSpaceConversions, LabFollowsTheCIEDefinitions) {
    for (const Triple& rgb : kSamples) {
        SCOPED_TRACE(testing::Message() << rgb[0] << ", " << rgb[1] << ", " << rgb[2]);
        Triple lab;
        KivRGBToLab(rgb[0], rgb[1], rgb[2], &lab[0], &lab[1], &lab[2]);
        // Single-precision steps and the rounded 16/116 move the last digits only.
        expectNear(lab, referenceRGBToLab(rgb[0], rgb[1], rgb[2]), 0.02);
        Triple back;
        KivLabToRGB(lab[0], lab[1], lab[2], &back[0], &back[1], &back[2]);
        expectNear(back, rgb, 1e-3);  // a quarter of an 8-bit step
    }
}

TEST(KivColorSpaceConversions, LabKeepsItsSinglePrecisionDigits) {
    Triple lab;
    KivRGBToLab(1, 0, 0, &lab[0], &lab[1], &lab[2]);
    expectNear(lab, {53.23, 80.11, 67.22}, 0.005);
    KivRGBToLab(1, 1, 1, &lab[0], &lab[1], &lab[2]);
    EXPECT_NEAR(lab[0], 100, 1e-4);
    // White is not quite neutral, because the matrix rows do not add up exactly to the white
    // point: 0.9505 / 0.95047 is about 1.0000316, its cube root about 1.0000105, and 500 times the
    // excess is about 0.0053, inside the tolerance.
    EXPECT_NEAR(lab[1], 0.0052, 0.0001);
    EXPECT_NEAR(lab[2], -0.0104, 0.0001);
    KivRGBToLab(0, 0, 0, &lab[0], &lab[1], &lab[2]);
    // The three f values are equal at black, so their differences vanish exactly.
    EXPECT_EQ(lab[1], 0);
    EXPECT_EQ(lab[2], 0);
    EXPECT_LT(lab[0], 0);  // the single rounding of 16/116
    EXPECT_GT(lab[0], -1e-6);

    Triple rgb;
    KivLabToRGB(100, 0, 0, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[1], 1);
    EXPECT_NEAR(rgb[2], 0.99993, 0.00001);
    KivLabToRGB(0, 0, 0, &rgb[0], &rgb[1], &rgb[2]);
    expectNear(rgb, {0, 0, 0}, 0);
    KivLabToRGB(50, 127, 0, &rgb[0], &rgb[1], &rgb[2]);  // outside the gamut: limited
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[1], 0);
}

TEST(KivColorSpaceConversions, NullSlotsAreSkipped) {
    double value = -1;
    // The value component is the largest channel itself, hence the exact comparison.
    KivRGBToHSV(0.2, 0.4, 0.8, nullptr, nullptr, &value);
    EXPECT_EQ(value, 0.8);
    KivLabToRGB(50, 10, 10, nullptr, &value, nullptr);
    EXPECT_GT(value, 0.4);
}

}  // namespace
