/*
 * Shows helper outlines on a canvas overlay, paints the overlay onto a white image and checks the
 * pixels. Helpers are given the fake document and then shown, which puts their views into the
 * overlay in drawing order. Shapes are set in document coordinates and land in the view at twice
 * the size, shifted by (10, 20). Canvas changes arrive as notifications, and the redraw that
 * follows depends on timers, so those tests move the clock and fire the timers by hand.
 */
#include "engine/tools/KivFilledRectangleHelper.h"
#include "engine/tools/KivHelperOverlay.h"
#include "engine/tools/KivHelperView.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivRectangleHelper.h"

#include "engine/document/KivCanvas.h"

#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"

#include "tests/engine/tools/ToolTestFixtures.h"
#include "tests/support/ImageComparison.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using tooltests::ToolEnvironment;

class KivCGViewHelperTest : public ::testing::Test {
protected:
    KivCGViewHelperTest() {
        // The canvas and the view size are in place before the overlay is fetched, since the
        // overlay is looked up by that canvas. The size matches the image that paintOverWhite
        // fills.
        environment.document->canvasObject = KivCanvas::init(std::make_shared<NotificationCenter>());
        environment.document->viewSize = CGSize{160, 140};
        overlay = KivHelperOverlay::forCanvas(environment.document->canvasObject);
        overlay->setDisplayRequest([this]() { ++displayRequests; });
    }

    template <class Helper>
    std::shared_ptr<Helper> shown() {
        // The canvas is set before show(), which needs it to find the overlay. The caller has to
        // keep the returned pointer, because a helper that is destroyed takes its view off the
        // overlay.
        auto helper = std::make_shared<Helper>();
        helper->setCanvas(environment.document);
        helper->show();
        return helper;
    }

    // The overlay painted over a white canvas view.
    QImage paintOverWhite() const {
        QImage image(160, 140, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        QPainter painter(&image);
        overlay->paint(painter);
        return image;
    }

    static void postTransformChange() {
        // Goes through the default centre and not the one the canvas was made with, as that is
        // where the helpers listen.
        NotificationCenter::defaultCenter()->postNotificationName(KivCanvas::TransformDidChangeNotification);
    }

    ToolEnvironment environment;
    std::shared_ptr<KivHelperOverlay> overlay;
    int displayRequests = 0;
};

// Converts first, so that the bytes are in red, green, blue, alpha order whatever format the image
// had, then joins the rows without gaps.
std::vector<uint8_t> bytesOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < rgba.height(); ++y)
        bytes.insert(bytes.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
    return bytes;
}

// The dark surround covers the bounds less the hole, with black at 0.5 over white.
TEST_F(KivCGViewHelperTest, TheFilledRectangleDarkensTheBoundsOutsideTheHole) {
    auto surround = shown<KivFilledRectangleHelper>();
    surround->setRectangleBounds(CGRectMake(0, 0, 60, 50));  // view (10, 20) to (130, 120)
    surround->setRectangleHole(CGRectMake(10, 10, 20, 15));  // view (30, 40) to (70, 70)
    QImage expected(160, 140, QImage::Format_RGBA8888);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool inBounds = x >= 10 && x < 130 && y >= 20 && y < 120;
            const bool inHole = x >= 30 && x < 70 && y >= 40 && y < 70;
            // Half black over white is 127.5, so 128 is expected and the comparison allows a
            // difference of 1.
            const int grey = inBounds && !inHole ? 128 : 255;
            expected.setPixel(x, y, qRgb(grey, grey, grey));
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(paintOverWhite()), bytesOf(expected), 160, 140, 4, 1));

    // A hole as large as the bounds leaves nothing to darken. The two pixels lie in the former
    // hole and in the former surround.
    surround->setRectangleHole(surround->rectangleBounds());
    const QImage nothing = paintOverWhite();
    EXPECT_EQ(nothing.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_EQ(nothing.pixel(15, 25), qRgb(255, 255, 255));
}

// A level line on a pixel row's middle: the 1-point grey core covers the row,
// the 3-point dark edge the rows beside it.
TEST_F(KivCGViewHelperTest, OutlinesAreALightLineWithASoftDarkEdge) {
    auto line = shown<KivLineHelper>();
    // 15.25 * 2 + 20 = 50.5, the middle of pixel row 50; on a row's boundary the core would be
    // shared between two rows.
    line->addPoint({10, 15.25});  // view y 50.5
    line->addPoint({60, 15.25});
    const QImage image = paintOverWhite();
    EXPECT_NEAR(qRed(image.pixel(60, 50)), 230, 2);
    // 255 * 0.7 = 178.5, which rounds to 179.
    EXPECT_NEAR(qRed(image.pixel(60, 49)), 179, 2);  // white under black at 0.3
    EXPECT_NEAR(qRed(image.pixel(60, 51)), 179, 2);
    EXPECT_EQ(image.pixel(60, 47), qRgb(255, 255, 255));

    auto empty = shown<KivRectangleHelper>();
    empty->setRectangleBounds(CGRectMake(5, 5, 0, 30));
    EXPECT_EQ(paintOverWhite(), image);
}

// A burst of canvas changes clears outlines at the first and draws them again
// 0.1 s after the last.
TEST_F(KivCGViewHelperTest, OutlinesReturnATenthOfASecondAfterTheLastCanvasChange) {
    auto line = shown<KivLineHelper>();
    line->setPointsFromArray({{10, 10}, {60, 10}});
    const QImage before = paintOverWhite();
    // Makes sure the outline was there, or its later absence would prove nothing. The point (25,
    // 10) on the line falls on view (60, 40).
    ASSERT_NE(before.pixel(60, 40), qRgb(255, 255, 255));

    postTransformChange();
    EXPECT_TRUE(line->cgView()->clearRect());
    EXPECT_EQ(paintOverWhite().pixel(60, 40), qRgb(255, 255, 255));
    MediaClock::advance(0.06);
    postTransformChange();
    MediaClock::advance(0.06);
    MainTimer::fireDueTimers();
    // By now 0.12 s have passed since the first change but only 0.06 s since the second, so this
    // holds only if the second change restarted the wait. The next step brings it to 0.11 s.
    EXPECT_TRUE(line->cgView()->clearRect()) << "0.06 s after the last change";
    MediaClock::advance(0.05);
    MainTimer::fireDueTimers();
    EXPECT_FALSE(line->cgView()->clearRect());
    EXPECT_EQ(paintOverWhite(), before);
}

TEST_F(KivCGViewHelperTest, HiddenAndClosedHelpersLeaveTheCanvas) {
    auto line = shown<KivLineHelper>();
    auto rectangle = shown<KivRectangleHelper>();
    ASSERT_EQ(overlay->views().size(), 2u);
    // The last view in the list is the front one, and a newly shown helper goes there.
    EXPECT_EQ(overlay->views().back(), rectangle->cgView());
    line->show();  // to the front again
    EXPECT_EQ(overlay->views().back(), line->cgView());
    line->hide();
    // Hiding twice has to be harmless: the other helper's view must stay in the list.
    line->hide();
    EXPECT_EQ(overlay->views().size(), 1u);
    // Destroying a helper that is still shown removes its view as well.
    rectangle.reset();
    EXPECT_TRUE(overlay->views().empty());

    // The document closes under a shown outline: it paints nothing.
    auto outline = shown<KivLineHelper>();
    outline->setPointsFromArray({{10, 10}, {60, 10}});
    KivToolDocument::reset();
    // The helper outlives its document here. Painting, a canvas change and the timer after it must
    // all cope with the document being gone.
    environment.document.reset();
    EXPECT_EQ(paintOverWhite().pixel(60, 40), qRgb(255, 255, 255));
    postTransformChange();
    MediaClock::advance(1.0);
    MainTimer::fireDueTimers();
}

}  // namespace
