// The rulers' mark spacing for each unit and zoom, the numbers they draw, and
// a degenerate scale or resolution, which leaves the background alone.
#include "app/canvas/MVRulerView.h"

#include "engine/properties/KivProperty.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MVRulerView, ConversionFactorsFollowTheResolution) {
    EXPECT_FLOAT_EQ(MVRulerView::conversionFactor(MVRulerView::UnitCentimetres, 72), 28.35f);
    EXPECT_FLOAT_EQ(MVRulerView::conversionFactor(MVRulerView::UnitMillimetres, 144), 5.67f);
    EXPECT_FLOAT_EQ(MVRulerView::conversionFactor(MVRulerView::UnitInches, 300), 300.0f);
    EXPECT_FLOAT_EQ(MVRulerView::conversionFactor(MVRulerView::UnitPoints, 72), 1.0f);
    EXPECT_FLOAT_EQ(MVRulerView::conversionFactor(MVRulerView::UnitPixels, 300), 1.0f);
    EXPECT_FLOAT_EQ(MVRulerView::stepForIndex(1), 5.0f);
    EXPECT_FLOAT_EQ(MVRulerView::stepForIndex(2), 2.0f);
    EXPECT_FLOAT_EQ(MVRulerView::stepForIndex(0), 2.0f);
    EXPECT_FLOAT_EQ(MVRulerView::stepForIndex(-3), 2.0f);
}

TEST(MVRulerView, MarkSpacingTable) {
    const struct {
        int unit;
        int resolution;
        double scale;
        float markDistance;
        int midMark;
        int labels;
    } cases[] = {
        // Half a point per pixel: numbers every 100 pixels, ten marks between.
        {MVRulerView::UnitPixels, 72, 0.5, 5.0f, 5, 10},
        // Inches: 16 subdivisions above 300 points per inch, else 8.
        {MVRulerView::UnitInches, 72, 5.0, 22.5f, 8, 16},
        {MVRulerView::UnitInches, 72, 4.0, 36.0f, 4, 8},
        {MVRulerView::UnitCentimetres, 72, 2.0, 5.67f, 5, 10},
        // Between 30 and 50 points per pixel: two marks per number.
        {MVRulerView::UnitPixels, 72, 40.0, 40.0f, 1, 2},
    };
    for (const auto& c : cases) {
        const auto marks = MVRulerView::computeMarkValues(c.unit, c.resolution, c.scale);
        ASSERT_TRUE(marks) << c.unit << " " << c.scale;
        EXPECT_NEAR(marks->markDistance, c.markDistance, 1e-3) << c.unit << " " << c.scale;
        EXPECT_EQ(marks->marksToMidMark, c.midMark) << c.unit << " " << c.scale;
        EXPECT_EQ(marks->marksBetweenLabels, c.labels) << c.unit << " " << c.scale;
    }
}

TEST(MVRulerView, NoDistanceGivesNoMarksInsteadOfLoopingForEver) {
    for (const double scale : {0.0, -1.0, double(INFINITY), double(NAN)}) EXPECT_FALSE(MVRulerView::computeMarkValues(0, 72, scale));
    EXPECT_FALSE(MVRulerView::computeMarkValues(MVRulerView::UnitInches, 0, 1.0));

    MVRulerView ruler(0);
    ruler.resize(300, MVRulerView::Thickness);
    ruler.setCanvasSource([] { return MVRulerView::Canvas{0, {1, 1}, {0, 0}, nullptr}; });
    ruler.changeDisplayUnit(MVRulerView::UnitInches);
    QImage shown(ruler.size(), QImage::Format_RGB32);
    ruler.render(&shown);
    EXPECT_FALSE(ruler.marks());
    const QRgb background = shown.pixel(0, 0);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(shown.pixel(x, y), background) << x << "," << y;
}

// Ticks land where the document's coordinates are on screen, with long ticks
// at the numbered ones on both sides of the origin.
TEST(MVRulerView, TicksFollowTheDocumentOriginOnBothSides) {
    MVRulerView ruler(0);
    ruler.resize(400, MVRulerView::Thickness);
    // Half a point per pixel, the document origin 203 points in: numbered
    // ticks every 50 points at 3, 53, ... and 203 ± 50 n.
    ruler.setCanvasSource([] { return MVRulerView::Canvas{72, {0.5, 0.5}, {203, 0}, nullptr}; });
    QImage shown(ruler.size(), QImage::Format_RGB32);
    ruler.render(&shown);
    ASSERT_TRUE(ruler.marks());
    const QRgb background = shown.pixel(1, 2);
    const auto tickAt = [&](int x, int y) { return shown.pixel(x, y) != background; };
    for (const int x : {103, 153, 203, 253, 303}) {
        EXPECT_TRUE(tickAt(x, 1)) << "numbered tick at " << x;
        EXPECT_TRUE(tickAt(x, 16)) << x;
    }
    // A medium tick halfway (every fifth mark of five points) and short ones between.
    EXPECT_TRUE(tickAt(228, 12));
    EXPECT_FALSE(tickAt(228, 8));
    EXPECT_TRUE(tickAt(208, 15));
    EXPECT_FALSE(tickAt(208, 11));
    EXPECT_FALSE(tickAt(205, 16));
}

TEST(MVRulerView, TheUnitsSettingSwitchesTheUnit) {
    const auto units = KivProperty::property();
    units->setMaximumValue(4);
    MVRulerView ruler(1);
    ruler.setUnitsProperty(units);
    units->setValue(2);
    EXPECT_EQ(ruler.unit(), MVRulerView::UnitCentimetres);
    const auto other = KivProperty::property();
    other->setMaximumValue(4);
    other->setValue(3);
    EXPECT_EQ(ruler.unit(), MVRulerView::UnitCentimetres);
}

}  // namespace
