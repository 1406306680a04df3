/*
 * Checks the sample stroke that a brush preview draws, first its measurements for several preview
 * sizes and then its points for one size. The second test uses the first row of the size table, so
 * its x range of 56 to 544 and middle line at 75 follow from there.
 */
#include "engine/document/KivBrushPreviewStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(KivBrushPreviewStrokeTest, TheGeometryFollowsThePreviewSize) {
    // The tip is two thirds of the height, cut to a whole number: 100 gives 66. Right and bottom
    // are the size less the margin, 300 − 37 = 263 and 100 − 37 = 63. The last row shows that
    // fractions are dropped first: 50.7 counts as 50, so the middle is 25.
    const struct {
        double width, height;
        int tip, margin, right, bottom;
        float middle;
    } cases[] = {
        {600, 150, 100, 56, 544, 94, 75.0f},
        {300, 100, 66, 37, 263, 63, 50.0f},
        {200.9, 50.7, 33, 18, 182, 32, 25.0f},
    };
    for (const auto& c : cases) {
        const KivBrushPreviewStroke stroke(CGSizeMake(c.width, c.height));
        EXPECT_EQ(stroke.tipSize(), c.tip) << c.height;
        EXPECT_EQ(stroke.margin(), c.margin) << c.height;
        EXPECT_EQ(stroke.right(), c.right) << c.height;
        EXPECT_EQ(stroke.bottom(), c.bottom) << c.height;
        EXPECT_FLOAT_EQ(stroke.middle(), c.middle) << c.height;
    }
}

TEST(KivBrushPreviewStrokeTest, ThePointsRunAcrossWithAPressureRamp) {
    const KivBrushPreviewStroke stroke(CGSizeMake(600, 150));
    const auto& points = stroke.points();
    // 150 steps need 151 points, counting both ends. The assertion also guards the indexing below.
    ASSERT_EQ(points.size(), 151u);
    EXPECT_DOUBLE_EQ(points.front().x, 56.0);
    EXPECT_NEAR(points.back().x, 544.0, 1e-3);
    EXPECT_NEAR(stroke.fullLength(), 488 * 0.987654321, 1e-3);
    const double pi = std::numbers::pi;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double t = double(i) / 150;
        // Pressure rises over the first quarter, holds at 1 and falls over the last. Points 15 and
        // 135 have t of 0.1 and 0.9, so both expect 0.4.
        const double ramp = t < 0.25 ? 4 * t : t > 0.75 ? 4 * (1 - t) : 1.0;
        EXPECT_NEAR(points[i].pressure, ramp, 1e-4) << i;
        EXPECT_EQ(points[i].velocity, 1.0);
        EXPECT_NEAR(points[i].azimuth, pi / 2, 1e-6);
        // Within the envelopes' widest reach, half a swing beyond the margins.
        EXPECT_GE(points[i].y, 46.5 - 1e-3) << i;
        // The margins lie at 56 and 94, and reaching 9.5 past them gives 46.5 and 103.5.
        EXPECT_LE(points[i].y, 103.5 + 1e-3) << i;
    }
    // Starting halfway between the envelopes, on the middle line.
    EXPECT_NEAR(points[0].y, 75.0, 1e-3);
    // The direction must be that of the first segment, from point 0 to point 1.
    EXPECT_NEAR(stroke.initialDirection(), std::atan2(points[1].y - points[0].y, points[1].x - points[0].x), 1e-6);
}

}  // namespace
