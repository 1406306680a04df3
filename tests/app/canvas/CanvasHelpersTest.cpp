/*
 * Draws tool helpers over a 120 × 100 document in a 160 × 120 view and judges them by the pixels
 * read back from that view. A test places a helper in document space, changes the canvas
 * transform, runs the fixture's frames and takes a screenshot to compare with a colour or a
 * composed picture. Delays run on the manual media clock, so a test has to advance it and then
 * fire the due timers itself. The helpers are owned by the fixture as well as by the test, which
 * lets teardown release them in a fixed order.
 */
#include "tests/app/canvas/CanvasFixture.h"

#include "engine/tools/KivCrossHelper.h"
#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivHelperImages.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivToolDocument.h"

#include "tests/support/ImageComparison.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

// The tools' helpers over a real canvas: handles stay over their document
// points through pans, zooms and rotations, and outlines vanish during a
// canvas change and return 0.1 s after it. Each test keeps its screenshots as
// "CanvasHelpers.<test>.<step>.png" beside its log.
class CanvasHelpers : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        // The base fixture's 64 × 48 view is too small for the document. Grabbing after the resize
        // paints once at the new size before the document is shown.
        view->resize(160, 120);
        (void)view->grabFramebuffer();
        showDocument(CGSizeMake(120, 100), Color::colorWithRed(0.1, 0.2, 0.5, 1));
        document = KivImageDocument::initWithImage(image);
        runFrames();
    }
    // Runs backwards through the setup: the helpers go first, while the document, canvas and view
    // they were attached to still exist, and the base class then cleans up the controller and the
    // image.
    void TearDown() override {
        helpers.clear();
        document.reset();
        CanvasFixture::TearDown();
    }

    template <class Helper>
    std::shared_ptr<Helper> shown() {
        auto helper = std::make_shared<Helper>();
        // The helper's canvas is the tool document wrapped around the image, not the KivCanvas
        // that holds the transform.
        helper->setCanvas(document);
        helper->show();
        helpers.push_back(helper);
        return helper;
    }

    // Converting to RGBA8888 fixes the byte order as red, green, blue, alpha, which bytesOf() and
    // the comparison rely on. The local image hides the fixture's document of the same name.
    QImage screenshot(const char* step) {
        const QImage image = view->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        image.save(QStringLiteral("CanvasHelpers.%1.%2.png").arg(info->name(), step));
        return image;
    }

    // The region of side 40 around a handle: the document colour with the
    // white dot's image in its middle.
    static QImage expectedDot() {
        QImage expected(40, 40, QImage::Format_RGBA8888);
        expected.fill(QColor::fromRgbF(0.1f, 0.2f, 0.5f));
        const QImage dot = KivHelperImages::imageNamed(QStringLiteral("HelperWhiteDot"));
        QPainter painter(&expected);
        painter.drawImage(QPoint((40 - dot.width()) / 2, (40 - dot.height()) / 2), dot);
        return expected;
    }

    // Copies row by row, four bytes a pixel, so the result is tightly packed whatever the image's
    // stride: a 40 × 40 region gives 6400 bytes.
    static std::vector<uint8_t> bytesOf(const QImage& image) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < image.height(); ++y)
            bytes.insert(bytes.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 4);
        return bytes;
    }

    std::shared_ptr<KivToolDocument> document;
    std::vector<std::shared_ptr<KivHelper>> helpers;
};

TEST_F(CanvasHelpers, AHandleStaysOverItsDocumentPointThroughPanZoomAndRotation) {
    auto dot = shown<KivDotHelper>();
    // The second handle is hidden but moved like the first, to check that its view position is
    // kept up to date while it is not drawn.
    auto hidden = shown<KivDotHelper>();
    hidden->hide();
    const CGPoint point{40, 30};
    dot->setLocationInDocumentSpace(point);
    hidden->setLocationInDocumentSpace(point);

    const struct {
        const char* step;
        CGAffineTransform transform;
    } steps[] = {
        {"identity", CGAffineTransformIdentity},
        {"panned", CGAffineTransformMakeTranslation(23, -7)},
        {"zoomed", CGAffineTransformScale(CGAffineTransformMakeTranslation(-10, 5), 1.5, 1.5)},
        {"rotated", CGAffineTransformRotate(CGAffineTransformMakeTranslation(60, -10), std::numbers::pi / 6)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        canvas->setCanvasTransform(s.transform);
        runFrames();
        // The canvas's own conversion is the reference. For the zoomed step (40, 30) becomes (40 ×
        // 1.5 − 10, 30 × 1.5 + 5) = (50, 50).
        const CGPoint expected = canvas->convertPointFromDocumentSpace(point);
        for (const auto& handle : {dot, hidden}) {
            EXPECT_NEAR(handle->locationInViewSpace().x, expected.x, 1.0);
            EXPECT_NEAR(handle->locationInViewSpace().y, expected.y, 1.0);
        }
        // The rotated step gives about (79.64, 35.98), so the crop is centred on pixel (80, 36)
        // and starts at (60, 16). In each step the crop must stay inside both the view and the
        // document, because expectedDot() has only the document colour around the dot; the panned
        // step comes nearest the view's top, at y = 3.
        const QPoint centre(static_cast<int>(std::round(expected.x)), static_cast<int>(std::round(expected.y)));
        const QImage region = screenshot(s.step).copy(centre.x() - 20, centre.y() - 20, 40, 40);
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), bytesOf(region),
                                                bytesOf(expectedDot()), 40, 40, 2));
    }
}

// The clone source mark: a light cross with dark edges over its document point.
TEST_F(CanvasHelpers, TheCloneSourceMarkShowsOverItsPoint) {
    canvas->setCanvasTransform(CGAffineTransformMakeTranslation(12, 8));
    auto cross = shown<KivCrossHelper>();
    cross->setLocationInDocumentSpace({50, 40});  // view (62, 48)
    runFrames();
    const QImage shot = screenshot("cross");
    // The middle, a point 10 to the right and a point 10 above it lie on the light arms. The trace
    // number packs both coordinates, as 62048 for (62, 48).
    for (const QPoint arm : {QPoint(62, 48), QPoint(62 + 10, 48), QPoint(62, 48 - 10)}) {
        SCOPED_TRACE(arm.x() * 1000 + arm.y());
        expectColour(QColor(shot.pixel(arm)), 0.9, 0.9, 0.9, 3.0 / 255);
    }
    // Diagonally off the middle, between the arms, the document must show through.
    expectColour(QColor(shot.pixel(62 + 8, 48 + 8)), 0.1, 0.2, 0.5);
    cross->hide();
    // No frame is run after hide(): taking the screenshot is enough to show the change.
    expectColour(QColor(screenshot("hidden").pixel(62, 48)), 0.1, 0.2, 0.5);
}

TEST_F(CanvasHelpers, OutlinesVanishDuringAPinchAndReturnATenthOfASecondAfter) {
    auto line = shown<KivLineHelper>();
    // At identity the line at y = 50.5 runs through the middle of pixel row 50, so the sampled
    // pixel (60, 50) has the line's full shade.
    line->setPointsFromArray({{10, 50.5}, {110, 50.5}});
    const auto lineShade = [this](const char* step) {
        const QImage shot = screenshot(step);
        const CGPoint middle = canvas->convertPointFromDocumentSpace(CGPoint{60, 50.5});
        return QColor(shot.pixel(static_cast<int>(std::floor(middle.x)), static_cast<int>(std::floor(middle.y))));
    };
    expectColour(lineShade("before"), 0.9, 0.9, 0.9, 3.0 / 255);

    // The changes come 0.05 s apart, so each has to start the wait again: a delay counted from the
    // first change alone would run out in the second pass and show the line too early.
    for (int i = 1; i <= 5; ++i) {
        canvas->setCanvasTransform(CGAffineTransformScale(CGAffineTransformIdentity, 1 + 0.02 * i, 1 + 0.02 * i));
        MediaClock::advance(0.05);
        MainTimer::fireDueTimers();
        runFrames();
        expectColour(lineShade("pinching"), 0.1, 0.2, 0.5, 3.0 / 255);
    }
    // The last change was followed by 0.05 s inside the loop, so this makes 0.09 s, just short of
    // the delay; the next 0.02 s makes 0.11 s and passes it.
    MediaClock::advance(0.04);
    MainTimer::fireDueTimers();
    expectColour(lineShade("waiting"), 0.1, 0.2, 0.5, 3.0 / 255);
    MediaClock::advance(0.02);
    MainTimer::fireDueTimers();
    // The zoomed line no longer sits on a pixel row's middle: light, partly edged.
    EXPECT_GT(lineShade("after").redF(), 0.6);
}

}  // namespace
