/*
 * Paints brush previews and checks their shape, repeatability, tip size and colour from the
 * finished pictures. Each picture comes from a document of its own, which paints the stroke, lets
 * the main queue finish and exports an image. The expected path is computed here by a separate
 * formula, so the stroke is measured against it and not against a stored picture. The preview
 * documents are kept until teardown, where they are cleaned up before the tools stop.
 */
#include "engine/tools/KivBrushPreviewTool.h"

#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/support/ImageComparison.h"

#include "engine/brush/KivStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The preview's curve as the brush engine is asked to follow it: the height at
// a point of the stroke's run from the left margin (0) to the right one (1).
double curveY(double t, double m, double yb, double mid) {
    const double pi = std::numbers::pi;
    const double o = 2 * (std::sin(pi * t - pi / 2) + 1) / 2 - 0.5;
    const double y1 = (mid - m) * o + m;
    const double y2 = (mid - yb) * o + yb;
    // Rises fast at first and slowly near 1, so the waves are tight at the left and stretch out to
    // the right.
    const double q = 1 - (1 - t) * (1 - t);
    const double k = (std::sin(8 * pi * q) + 1) / 2;
    return (y2 - y1) * k + y1;
}

::testing::AssertionResult samePicture(const QImage& actual, const QImage& expected, int tolerance) {
    // Sizes are compared first, because the byte comparison is told only the actual picture's
    // width and height.
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "the sizes differ";
    return testsupport::pixelBytesNear(testsupport::rgbaBytesOf(actual), testsupport::rgbaBytesOf(expected),
                                       actual.width(), actual.height(), 4, tolerance);
}

class KivBrushPreviewToolTest : public DocumentGraphTest {
protected:
    KivBrushPreviewToolTest() : DocumentGraphTest(CGSizeMake(64, 64)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        tools.start(image);
    }
    void TearDown() override {
        for (const auto& preview : previews) preview->cleanup();
        previews.clear();
        tools.stop();
        DocumentGraphTest::TearDown();
    }

    // A round brush of the diameter, its dabs close together.
    static std::shared_ptr<KivBrushPresetItem> roundBrush(float diameter) {
        auto brush = KivBrushPresetItem::initWithCircleStamp();
        brush->stamp()->properties()->setFloat(diameter, brush->stamp()->sizePropertyName());
        // Close spacing makes the dabs run together into a line, so that there is ink to measure
        // in each column.
        brush->properties()->setFloat(0.02f, QStringLiteral("spacing"));
        return brush;
    }

    QImage preview(KivBrushPresetItem& brush, CGSize size = CGSizeMake(600, 150)) {
        const auto document = KivImage3::initForBrushPreviewWithSize(size);
        previews.push_back(document);
        EXPECT_TRUE(document->paintBrushPreviewWithBrush(brush, false));
        // Painting may leave work on the main queue; it has to run before the picture is exported.
        MainQueue::shared().drain();
        return document->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    PaintingToolsSupport tools;
    std::vector<std::shared_ptr<KivImage3>> previews;
};

TEST_F(KivBrushPreviewToolTest, TheStrokeFollowsThePreviewCurve) {
    const auto brush = roundBrush(4);
    const QImage picture = preview(*brush);
    ASSERT_EQ(picture.size(), QSize(600, 150));
    const int background = picture.pixelColor(2, 2).red();
    EXPECT_NEAR(background, 46, 2);

    // The margins and heights belong to the default picture of 600 by 150; another size would need
    // other numbers.
    const double m = 56, xr = 544, yb = 94, mid = 75;
    int checked = 0;
    for (int x = 0; x < picture.width(); ++x) {
        double weight = 0, sum = 0;
        for (int y = 0; y < picture.height(); ++y) {
            // Ink is the brightness above the background, held at 0 so that slightly darker pixels
            // do not count against the stroke.
            const double ink = std::max(0, picture.pixelColor(x, y).red() - background);
            weight += ink;
            // Weights each row's centre by its ink, so sum / weight is the middle of the stroke in
            // this column. Equal ink in rows 74 and 75 gives (74.5 + 75.5) / 2 = 75.
            sum += ink * (y + 0.5);
        }
        // The 4 pixels of slack leave room for the tip to reach past the ends of the path.
        if (x < m - 4 || x > xr + 4) {
            EXPECT_EQ(weight, 0) << "column " << x;
            continue;
        }
        const double t = (x + 0.5 - m) / (xr - m);
        if (t < 0.25 || t > 0.75) continue;  // the pressure ramps may thin the stroke away
        ASSERT_GT(weight, 0) << "column " << x;
        EXPECT_NEAR(sum / weight, curveY(t, m, yb, mid), 2.0) << "column " << x;
        ++checked;
    }
    // The middle half of the 488-pixel run gives 244 columns, so this fails if the loop skipped
    // too many.
    EXPECT_GT(checked, 200);
}

TEST_F(KivBrushPreviewToolTest, PreviewsOfABrushAreIdentical) {
    const auto brush = roundBrush(30);
    // Scatter moves dabs at random, so equal pictures show that each preview starts from the same
    // random sequence.
    brush->properties()->setFloat(0.5f, QStringLiteral("scatterX"));
    const QImage first = preview(*brush);
    const QImage second = preview(*brush);
    // The second paint finds the tip's renderings made; a composite may then
    // round a level differently.
    EXPECT_TRUE(samePicture(first, second, 1));
}

TEST_F(KivBrushPreviewToolTest, ALargeTipIsPaintedAtTheStrokesTipSizeAndKeepsItsLimit) {
    const auto large = roundBrush(200);
    large->stamp()->setMaxSize(300);
    const auto limited = roundBrush(100);
    const QImage painted = preview(*large);
    // The preview may paint with a smaller tip, but the brush must get its own limit of 300 back.
    EXPECT_EQ(large->stamp()->maxSize(), 300);
    // Tips of 200 and 100 come out alike because both are brought down to the same size. The tip
    // of 60 has to differ, which shows that the comparison can tell sizes apart.
    EXPECT_TRUE(samePicture(painted, preview(*limited), 1));
    EXPECT_NE(testsupport::rgbaBytesOf(painted), testsupport::rgbaBytesOf(preview(*roundBrush(60))));
}

TEST_F(KivBrushPreviewToolTest, TheStrokeIsLightGreyUnlessTheBrushAsksForColour) {
    tools.container->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    const auto active = tools.container->activeTool();
    ASSERT_TRUE(active && active->needsColor());
    // Red is set for both cases, so the grey result shows that the preview leaves the active
    // colour aside unless the brush asks for it.
    active->setColor(KivColorPresetItem::colorWithRed(1, 0, 0));
    const auto brush = roundBrush(40);

    const struct {
        bool colored;
        QColor expected;
    } cases[] = {{false, QColor(204, 204, 204)}, {true, QColor(255, 0, 0)}};
    for (const auto& c : cases) {
        brush->properties()->setBool(c.colored, QStringLiteral("showColoredPreview"));
        const QImage picture = preview(*brush);
        // The middle of the stroke at its fullest, on the curve's middle column.
        const QColor centre = picture.pixelColor(300, int(curveY((300.5 - 56) / 488, 56, 94, 75)));
        EXPECT_NEAR(centre.red(), c.expected.red(), 3) << c.colored;
        EXPECT_NEAR(centre.green(), c.expected.green(), 3) << c.colored;
        EXPECT_NEAR(centre.blue(), c.expected.blue(), 3) << c.colored;
    }
}

}  // namespace
