/*
 * Checks what a document reports about its view and its state: whether menus and autosave are
 * allowed, which part of the image is visible, and the zoom and angle. Each test gets its
 * documents from the fixture's newDocument and, where a view matters, hangs a canvas on the image
 * with attachCanvas. The gesture state and the screen scale are shared by the whole process, so
 * tests that change them put them back at the end.
 */
#include "DocumentControllerFixtures.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/graph/KivProcessingManager.h"
#include "platform/CGAffineTransform.h"
#include "platform/MainScreen.h"

using documentfixtures::ControllerTest;
using documentfixtures::WrappedImage;

namespace {

class FixedView : public KivCanvasView {
public:
    // A fixed size in points makes the expected rectangles a matter of arithmetic, with no window
    // involved.
    CGSize frameSize() const override { return CGSizeMake(200, 100); }
};

std::shared_ptr<KivCanvas> attachCanvas(const std::shared_ptr<MVDocument>& document, double scale) {
    auto canvas = KivCanvas::init(document->notificationCenter());
    canvas->setDefaultValues();
    canvas->setCanvasView(std::make_shared<FixedView>());
    canvas->setCanvasTransform(CGAffineTransformMakeScale(scale, scale));
    document->image()->kivImage()->setCanvas(canvas);
    return canvas;
}

}  // namespace

TEST_F(ControllerTest, MenusWaitForGesturesAndEffects) {
    const auto document = newDocument();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->canShowMenu());
    EXPECT_TRUE(document->canShowViewMenu());

    KivProcessingManager::sharedInstance().toolGestureStarted();
    EXPECT_FALSE(document->canShowMenu());
    EXPECT_FALSE(document->canShowViewMenu());
    // With the gesture over, the editing flag set next is the one cause left for the refusals that
    // follow.
    KivProcessingManager::sharedInstance().toolGestureEnded();

    static_cast<WrappedImage*>(document->image().get())->editing = true;
    EXPECT_FALSE(document->canShowMenu());
    EXPECT_FALSE(document->canShowViewMenu());
    EXPECT_FALSE(document->canAutosave());
    KivProcessingManager::resetSharedInstance();
}

TEST_F(ControllerTest, TheVisibleRectIsTheViewInImagePixelsClippedToTheImage) {
    MainScreen::setScaleOverride(1.0);
    const auto document = newDocument({{"MVDocumentPresetWidth", 150},
                                       {"MVDocumentPresetHeight", 300},
                                       {"MVDocumentPresetResolution", 72}});
    ASSERT_TRUE(document);
    // Without a canvas the whole image counts as visible.
    EXPECT_TRUE(CGRectEqualToRect(document->visibleRect(), CGRectMake(0, 0, 150, 300)));
    const auto canvas = attachCanvas(document, 0.4);
    // 200 x 100 points at 0.4 points per pixel: 500 x 250 pixels, of which 150 exist across.
    EXPECT_TRUE(CGRectEqualToRect(document->visibleRect(), CGRectMake(0, 0, 150, 250)));
    canvas->setCanvasTransform(CGAffineTransformMakeScale(3, 3));
    // 200 / 3 is 66.7 and 100 / 3 is 33.3; both go up, so a pixel partly in view counts as
    // visible.
    EXPECT_TRUE(CGRectEqualToRect(document->visibleRect(), CGRectMake(0, 0, 67, 34)));
    MainScreen::setScaleOverride(std::nullopt);
}

TEST_F(ControllerTest, ZoomAndAngleAreThoseOfTheActiveCanvas) {
    MainScreen::setScaleOverride(1.0);
    const auto first = newDocument();
    const auto second = newDocument();
    attachCanvas(first, 0.5);
    const auto active = attachCanvas(second, 2.0);
    active->setCanvasTransform(CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2),
                                                        CGAffineTransformMakeRotation(0.25)));
    // The first document has its own canvas at 0.5 without rotation, yet it must report the values
    // of the second one's canvas.
    EXPECT_FLOAT_EQ(first->zoom(), active->canvasZoom());
    EXPECT_FLOAT_EQ(first->angle(), active->canvasAngle());
    EXPECT_NEAR(first->angle(), 0.25, 1e-5);
    second->image()->kivImage()->setMipmapLevel(3);
    // Level 3 gives a factor of 4, so a canvas zoom of 2 becomes 8.
    EXPECT_FLOAT_EQ(second->mipmapZoom(), active->canvasZoom() * 4);
    MainScreen::setScaleOverride(std::nullopt);
}
