/*
 * Builds small documents and canvases in memory and checks the values they start with, which edits
 * can be undone, when the layer graph is connected and which notifications go out. Observers are
 * registered on either the document's own notification centre or the process-wide default one, and
 * a test has to listen on the one the code posts to. Graph changes and a cleanup asked for on
 * another thread are deferred, so the tests trigger them, then update the graph or drain the main
 * queue, and compare the state around that point.
 */
#include "DocumentFixtures.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivDisplay.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <thread>

using documentfixtures::ProbeLayer;

namespace {

class KivImage3Test : public ::testing::Test {
protected:
    // Queued main-thread work runs before the shared storage manager is reset, so leftover blocks
    // do not run against a fresh manager. The reset also keeps a pixel budget set by one test from
    // reaching the next.
    void TearDown() override {
        MainQueue::shared().drain();
        KivStorageManager::resetSharedInstance();
    }
};

TEST_F(KivImage3Test, NewDocumentPutsTheSymmetryAxisThroughTheCentre) {
    const auto image = KivImage3::initWithSize(CGSizeMake(1000, 600));
    const auto& p = *image->properties();
    EXPECT_FLOAT_EQ(p.floatForKey("symmP1X"), 500);
    EXPECT_FLOAT_EQ(p.floatForKey("symmP1Y"), 0);
    EXPECT_FLOAT_EQ(p.floatForKey("symmP2X"), 500);
    EXPECT_FLOAT_EQ(p.floatForKey("symmP2Y"), 600);
    EXPECT_EQ(p.integerForKey("symmCount"), 2);
    // The defaults lie 60 outside the image at either end, a tenth of its height of 600, while the
    // current values sit on the edges at 0 and 600.
    EXPECT_FLOAT_EQ(p.propertyForKey("symmP1Y")->defaultValue(), -60);
    EXPECT_FLOAT_EQ(p.propertyForKey("symmP2Y")->defaultValue(), 660);
    EXPECT_EQ(p.integerForKey("resolution"), 72);
    EXPECT_EQ(p.integerForKey("gridSpacing"), 100);
    EXPECT_FALSE(p.dictionaryValue().contains("symmP1X")) << "symmetry is not saved";
    EXPECT_TRUE(p.dictionaryValue().contains("gridSpacing"));

    image->resetSymmetryToVertical();
    // The axis now lies along the middle row: y is 600 / 2 = 300, and x goes from 0 to the full
    // width of 1000.
    EXPECT_FLOAT_EQ(p.floatForKey("symmP1X"), 0);
    EXPECT_FLOAT_EQ(p.floatForKey("symmP1Y"), 300);
    EXPECT_FLOAT_EQ(p.floatForKey("symmP2X"), 1000);
    EXPECT_EQ(image->mipmapLevel(), 1);
    // 9 is above the range and is held at 4 rather than ignored.
    image->setMipmapLevel(9);
    EXPECT_EQ(image->mipmapLevel(), 4);
}

TEST_F(KivImage3Test, GridEditsAreUndoneAndSymmetryEditsAreNotBothRefreshFully) {
    const auto image = KivImage3::initWithSize(CGSizeMake(1000, 600));
    // Grouping by event is off so that the undo count can be read straight after each edit.
    image->undoManager()->setGroupsByEvent(false);
    // The canvas posts on the document's own centre, which is where the observer below listens.
    const auto canvas = KivCanvas::init(image->notificationCenter());
    image->setCanvas(canvas);
    int fullRefreshes = 0;
    image->notificationCenter()->addObserver(this, KivCanvas::RefreshRequestNotification, nullptr,
                                             [&fullRefreshes](const Notification& n) {
                                                 if (n.object().toMap().value("full").toBool()) ++fullRefreshes;
                                             });
    image->properties()->setInteger(50, "gridSpacing");
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    image->properties()->setInteger(4, "symmCount");
    // The count stays at 1, so the single undo below reaches the grid edit although the symmetry
    // edit came later.
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(fullRefreshes, 2);
    image->undoManager()->undo();
    EXPECT_EQ(image->properties()->integerForKey("gridSpacing"), 100);
    image->notificationCenter()->removeObserver(this);
}

TEST_F(KivImage3Test, ImportSizeIsCheckedAgainstThePixelBudget) {
    KivStorageManager::sharedInstance().setMaxImagePixels(64000000);
    const auto image = KivImage3::initWithSize(CGSizeMake(100, 100));
    QVariantMap shown;
    NotificationCenter::defaultCenter()->addObserver(this, KivShowProgressRequestNotification, nullptr,
                                                     [&shown](const Notification& n) { shown = n.object().toMap(); });
    struct Case {
        CGSize size;
        bool accepted;
    };
    // 8000 x 8000 is exactly 64,000,000, so the limit itself is allowed. A row one pixel longer
    // than that still passes, so the check is not exact to the pixel, while 8000 x 8001 is 8,000
    // over and is refused. The refused size comes last so that its message is still in shown after
    // the loop.
    for (const Case& c : {Case{CGSizeMake(8000, 8000), true}, Case{CGSizeMake(64000001, 1), true},
                          Case{CGSizeMake(8000, 8001), false}}) {
        // Cleared so that a message from an earlier size is not taken for this one's. The message
        // has to arrive before the call returns.
        shown.clear();
        EXPECT_EQ(image->canImportImageWithSize(c.size), c.accepted) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(shown.isEmpty(), c.accepted);
    }
    EXPECT_EQ(shown.value("title").toString(), "Import Error");
    EXPECT_EQ(shown.value("description").toString(),
              "Failed to import \"image from clipboard\": Sorry, the image size exceeds max canvas size for your "
              "device (64 megapixels)");
    NotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(KivImage3Test, TwoInvalidationsReconnectOnce) {
    const auto image = KivImage3::initWithSize(CGSizeMake(64, 64));
    const auto layer = ProbeLayer::make(image);
    image->rootLayers()->attachMerger(layer, 0);
    image->invalidateGraph();
    image->invalidateGraph();
    image->updateGraphIfNecessary();
    // Invalidating only marks the graph, so two marks cost one connection, and the update after
    // that finds nothing to do.
    EXPECT_EQ(layer->connections, 1);
    EXPECT_FALSE(image->graphIsInvalid());
    image->updateGraphIfNecessary();
    EXPECT_EQ(layer->connections, 1);
    // The display takes the topmost layer's composite.
    ASSERT_TRUE(image->displayNode()->firstChild());
    EXPECT_EQ(image->displayNode()->firstChild(), layer->mergeNode());

    // With every layer hidden the display has no input.
    layer->properties()->setBool(false, "enabled");
    // Switching the layer off has marked the graph by itself; no invalidateGraph call is needed.
    image->updateGraphIfNecessary();
    EXPECT_EQ(image->rootLayers()->display()->mergeInputNode1(), nullptr);
    EXPECT_FALSE(image->displayNode()->hasChild());
    image->cleanup();
}

TEST_F(KivImage3Test, CleanupFromAnotherThreadRunsOnTheMainThread) {
    const auto image = KivImage3::initWithSize(CGSizeMake(10, 10));
    // The lambda holds its own shared pointer, so the document outlives the worker's call.
    std::thread worker([image] { image->cleanup(); });
    // Joining first means the worker's call has returned, and whatever is left of the cleanup is
    // waiting in the queue. The checks below therefore see a settled state.
    worker.join();
    EXPECT_FALSE(image->isCleanedUp());
    EXPECT_NE(image->rootLayers(), nullptr);
    MainQueue::shared().drain();
    EXPECT_TRUE(image->isCleanedUp());
    EXPECT_EQ(image->rootLayers(), nullptr);
}

TEST(KivCanvasTest, ZoomAngleAndPixelSizeFollowTheTransform) {
    const auto canvas = KivCanvas::init(nullptr);
    canvas->setScaleFactor(2);
    EXPECT_FLOAT_EQ(canvas->canvasZoom(), 2);
    EXPECT_FLOAT_EQ(canvas->canvasAngle(), 0);
    // The scale factor counts in the zoom but not in the image scale.
    EXPECT_EQ(canvas->imageScaleInCanvasSpace().x, 1);

    int transformChanges = 0;
    NotificationCenter::defaultCenter()->addObserver(&transformChanges, KivCanvas::TransformDidChangeNotification,
                                                     nullptr, [&](const Notification&) { ++transformChanges; });
    // A quarter turn at scale 3.
    canvas->setCanvasTransform(CGAffineTransformMake(0, 3, -3, 0, 10, 20));
    NotificationCenter::defaultCenter()->removeObserver(&transformChanges);
    EXPECT_EQ(transformChanges, 1);
    // The matrix scales by 3 and the scale factor is 2, so the zoom is 6. The angle comes from the
    // first column (0, 3), a quarter turn.
    EXPECT_FLOAT_EQ(canvas->canvasZoom(), 6);
    EXPECT_NEAR(canvas->canvasAngle(), M_PI / 2, 1e-6);
    EXPECT_NEAR(canvas->imageScaleInCanvasSpace().x, 3, 1e-12);
    const CGPoint screen = canvas->convertPointFromDocumentSpace(CGPointMake(1, 2));
    // x is 0 * 1 - 3 * 2 + 10 = 4 and y is 3 * 1 + 0 * 2 + 20 = 23.
    EXPECT_NEAR(screen.x, 4, 1e-12);
    EXPECT_NEAR(screen.y, 23, 1e-12);
    const CGPoint back = canvas->convertPointToDocumentSpace(screen);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 2, 1e-12);
    const CGPoint vector = canvas->convertVectorFromDocumentSpace(CGPointMake(1, 0));
    // A vector takes the turn and scale but not the offset (10, 20).
    EXPECT_NEAR(vector.x, 0, 1e-12);
    EXPECT_NEAR(vector.y, 3, 1e-12);
    // The screen's own density: 132 points per inch at scale 2.
    MainScreen::setScaleOverride(2);
    MainScreen::setPointsPerInchOverride(132);
    EXPECT_DOUBLE_EQ(canvas->screenResolution(), 264);
    // The overrides are static and would otherwise carry over into later tests.
    MainScreen::setScaleOverride(std::nullopt);
    MainScreen::setPointsPerInchOverride(std::nullopt);
    const CGPoint snapped = KivCanvas::snapPoint(CGPointMake(2.5, -2.5));
    // Halves round away from zero on both sides.
    EXPECT_EQ(snapped.x, 3);
    EXPECT_EQ(snapped.y, -3);
}

TEST(KivCanvasTest, RequestsArePostedOnTheDocumentCentreInOrder) {
    const auto center = std::make_shared<NotificationCenter>();
    const auto canvas = KivCanvas::init(center);
    QStringList names;
    QVariantMap lastObject;
    for (const QString& name : {KivCanvas::ContentDidChangeNotification, KivCanvas::LayerThumbnailRefreshNotification,
                                KivCanvas::FrameDidChangeNotification, KivCanvas::TransformDidStartChangingNotification,
                                KivCanvas::TransformDidEndChangingNotification, KivCanvas::RefreshRequestNotification})
        center->addObserver(&names, name, nullptr, [&](const Notification& n) {
            // The address of names is the observer key for all six notifications, so one
            // removeObserver call at the end drops them together.
            names << n.name();
            lastObject = n.object().toMap();
        });
    canvas->updateCanvasContent();
    EXPECT_EQ(names, QStringList({"KivCanvasContentDidChange", "KivLayerThumbnailRefresh"}));
    names.clear();
    canvas->updateCanvasContentSynchronously();
    EXPECT_EQ(names, QStringList({"KivCanvasContentDidChange"}));
    EXPECT_TRUE(lastObject.value("synchronously").toBool());
    names.clear();
    canvas->updateCanvasFrame();
    EXPECT_EQ(names, QStringList({"KivCanvasFrameDidChange", "KivCanvasTransformDidStartChanging",
                                  "KivCanvasTransformDidEndChanging"}));
    // Here only the last posted object matters, so names is not cleared first.
    canvas->refreshSynchronously();
    EXPECT_TRUE(lastObject.value("synchronously").toBool());
    EXPECT_FALSE(lastObject.value("full").toBool());
    center->removeObserver(&names);
}

}  // namespace
