/*
 * Checks the wrapper that stands between an image and the tools. Once it is installed as the
 * source of the active document, the graph, property and tool lookups reach the same image or
 * document through it. Coordinates, zoom and the active layer are tested on an image with no
 * canvas; a canvas is attached later to follow pan events through to its touch controller. The
 * installed source is state shared by the tests, so the fixture resets it after each one.
 */
#include "engine/tools/KivImageDocument.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasTouchController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivPanTool.h"
#include "foundation/NSDictionaryEXIF.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

class KivImageDocumentTest : public ::testing::Test {
protected:
    // The sources installed by the tests capture a document by shared pointer, so the reset also
    // lets go of that document. Work still queued runs before the storage manager is reset, while
    // the instance it may use is in place.
    void TearDown() override {
        KivActiveDocument::reset();
        MainQueue::shared().drain();
        KivStorageManager::resetSharedInstance();
    }
};

TEST_F(KivImageDocumentTest, AnImageInstalledOnceIsTheActiveDocumentEverywhere) {
    // A null image gives a null document, not a wrapper around nothing.
    EXPECT_EQ(KivImageDocument::initWithImage(nullptr), nullptr);
    const auto image = KivImage3::initWithSize(CGSizeMake(10, 10));
    image->properties()->setInteger(300, "resolution");
    const auto document = KivImageDocument::initWithImage(image);
    // The capture by value keeps the document alive for as long as the source is installed.
    KivActiveDocument::setSource([document] { return document; });
    EXPECT_EQ(KivGraphActiveImage::activeImage(), image);
    EXPECT_EQ(KivActiveImage::activeImage(), image);
    EXPECT_EQ(KivToolDocument::active(), document);
    EXPECT_EQ(imageDPIForActiveImage(), 300);
    // A null source means that no document is active: the lookups return null and do not hold on
    // to the last one.
    KivActiveDocument::setSource(nullptr);
    EXPECT_EQ(KivActiveImage::activeImage(), nullptr);
    EXPECT_EQ(KivToolDocument::active(), nullptr);
}

TEST_F(KivImageDocumentTest, ToolsSeeTheImagesActiveLayerAndIdentityWithoutACanvas) {
    const auto image = KivImage3::initWithSize(CGSizeMake(64, 64));
    const auto document = KivImageDocument::initWithImage(image);

    // Without a canvas the view is the document, unrotated at zoom 1.
    EXPECT_EQ(document->convertPointToDocumentSpace(CGPointMake(3, 4)).x, 3);
    EXPECT_EQ(document->convertPointFromDocumentSpace(CGPointMake(3, 4)).y, 4);
    EXPECT_EQ(document->zoom(), 1.0f);
    EXPECT_EQ(document->canvasAngle(), 0.0f);
    EXPECT_FALSE(document->activeLayer());

    const auto layer = KivLayer3::initWithImage(image);
    image->rootLayers()->attachMerger(layer, 0);
    layer->properties()->setBool(true, "selected");
    // The flag is set first and the update called after it, so that the image takes this layer as
    // its active one.
    image->updateActiveLayer();
    ASSERT_EQ(image->activeLayer(), layer);
    auto active = document->activeLayer();
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->raster);
    EXPECT_TRUE(active->reallyVisible);
    EXPECT_FALSE(active->text);
    EXPECT_FALSE(active->adjustment);

    layer->properties()->setBool(false, "enabled");
    // Asked for again because the flag has changed since the last answer. A disabled layer is
    // still the active layer; it only stops counting as really visible.
    active = document->activeLayer();
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->reallyVisible);

    // Snapping to guidelines is switched back on through the image's flag.
    image->disableSnappingToGuidelines();
    document->enableSnappingToGuidelines();
    EXPECT_FALSE(image->snappingToGuidelinesDisabled());
    image->cleanup();
}

// The navigation tools move the view through the active document's canvas:
// the one that shows the image.
TEST_F(KivImageDocumentTest, ThePanToolMovesTheCanvasThatShowsTheImage) {
    // Records the phase of each event in place of moving a view, so the test sees exactly what the
    // pan tool passes on.
    class Offsets : public KivCanvasTouchController {
    public:
        void offsetWithKivEvent(const KivEvent& event) override { phases.push_back(event.phase()); }
        std::vector<KivEventPhase> phases;
    };
    const auto image = KivImage3::initWithSize(CGSizeMake(64, 64));
    const auto document = KivImageDocument::initWithImage(image);
    KivActiveDocument::setSource([document] { return document; });
    EXPECT_EQ(document->canvas(), nullptr);

    const auto canvas = KivCanvas::init(image->notificationCenter());
    const auto controller = std::make_shared<Offsets>();
    canvas->setCanvasTouchController(controller);
    image->setCanvas(canvas);
    // The canvas was set on the image alone, so this lookup has to go from the installed document
    // to its image's canvas.
    EXPECT_EQ(KivToolDocument::activeCanvas(), canvas);
    const auto pan = KivPresetItem::make<KivPanTool>();
    for (KivEventPhase phase : {KivEventPhase::Began, KivEventPhase::Moved, KivEventPhase::Ended}) {
        const auto event = KivEvent::testEventWithLocation(CGPoint{10, 10}, phase);
        // The tool has a separate entry point for each phase, so every event goes to the one that
        // matches it. The recorder must then hold the three phases once each and in this order.
        if (phase == KivEventPhase::Began) pan->beginWithEvent(event);
        if (phase == KivEventPhase::Moved) pan->moveWithEvent(event);
        if (phase == KivEventPhase::Ended) pan->endWithEvent(event);
    }
    EXPECT_EQ(controller->phases,
              (std::vector<KivEventPhase>{KivEventPhase::Began, KivEventPhase::Moved, KivEventPhase::Ended}));
    image->setCanvas({});
    image->cleanup();
}

}  // namespace
