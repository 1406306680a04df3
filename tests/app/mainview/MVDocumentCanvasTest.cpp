// The canvas of a shown document on a real canvas view (under Xvfb): presenting
// it again must not lay it out again, which would refuse the next stroke.
#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasInputHandler.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// Shows one-layer documents on a single visible CanvasView and counts how often each canvas lays
// its frame out. A test calls make for each document, then show on the canvases it returns, and
// reads three things: the layout counts, the view's touch delegate and the shared processing
// manager. That manager is reset before and after each test, so gesture state cannot pass from one
// test to the next.
class MVDocumentCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        KivProcessingManager::resetSharedInstance();
        view = std::make_unique<CanvasView>();
        view->resize(64, 48);
        view->show();
        (void)view->grabFramebuffer();
    }

    void TearDown() override {
        // The canvases were built on the raw pointer view.get(), so they go first, then the images
        // they draw, and the view after both.
        for (auto& shown : canvases) shown.reset();
        for (auto& image : images)
            if (image) image->cleanup();
        view.reset();
        MainQueue::shared().drain();
        MainTimer::reset();
        KivProcessingManager::resetSharedInstance();
    }

    // A one-layer document's canvas on the view, counting its frame layouts.
    MVDocumentCanvas& make(int index) {
        const CGSize size = CGSizeMake(32, 24);
        images[index] = KivImage3::initWithSize(size);
        images[index]->rootLayers()->attachMerger(KivLayer3::initWithImage(images[index], size, Color::colorWithWhite(1.0, 1.0)), 0);
        // The observer writes into this fixture's layouts, one counter per index, so two canvases
        // on the same view are counted apart.
        images[index]->notificationCenter()->addObserver(this, KivCanvas::FrameDidChangeNotification, nullptr,
                                                         [this, index](const Notification&) { ++layouts[index]; });
        canvases[index] = MVDocumentCanvas::initWithImage(images[index], view.get(), nullptr);
        return *canvases[index];
    }

    std::unique_ptr<CanvasView> view;
    std::shared_ptr<KivImage3> images[2];
    std::unique_ptr<MVDocumentCanvas> canvases[2];
    int layouts[2] = {0, 0};
};

TEST_F(MVDocumentCanvasTest, PresentingAShownCanvasAgainLeavesItAsItIsAndStrokesCanStart) {
    MVDocumentCanvas& shown = make(0);
    shown.show();
    ASSERT_TRUE(shown.isShown());
    ASSERT_EQ(layouts[0], 1);
    // Its first frame has been drawn.
    KivProcessingManager::sharedInstance().canvasMovingEnded();

    shown.show();
    // Still 1: a second layout would have made it 2 and left the manager refusing the gesture
    // asked for next.
    EXPECT_EQ(layouts[0], 1);
    EXPECT_TRUE(KivProcessingManager::sharedInstance().canStartNewGesture());
    EXPECT_EQ(view->touchDelegate(), shown.inputHandler());
}

TEST_F(MVDocumentCanvasTest, ACanvasShownAgainAfterAnotherTookTheViewTakesItsInputBack) {
    MVDocumentCanvas& first = make(0);
    MVDocumentCanvas& second = make(1);
    first.show();
    second.show();
    EXPECT_FALSE(first.isShown());
    EXPECT_EQ(view->touchDelegate(), second.inputHandler());

    first.show();
    // One layout per time it took the view: 1 from the first show, 2 now that second had replaced
    // it.
    EXPECT_EQ(layouts[0], 2);
    EXPECT_EQ(view->touchDelegate(), first.inputHandler());
}

}  // namespace
