#include "DocumentFixtures.h"
#include "DocumentGraphTest.h"

#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "tests/engine/graph/GraphTestSupport.h"

namespace {

class KivLoadContentMergerTest : public DocumentGraphTest {
protected:
    KivLoadContentMergerTest() : DocumentGraphTest(CGSizeMake(600, 400)) {}

    std::shared_ptr<KivLayer3> attachedLayer(const Color& color = Color::clearColor()) {
        auto layer = KivLayer3::initWithImage(image, image->size(), color);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        return layer;
    }

    // The layer's pixels over its rectangle.
    static std::vector<uint8_t> pixelsOfLayer(KivLoadContentMerger& layer) {
        const auto copy = layer.getContentRAMStorageInRect(layer.rectInDocumentSpace());
        std::vector<uint8_t> pixels = pixelsOf(*copy);
        copy->cleanup();
        return pixels;
    }

    // A stroke's tile at the location: a red square in its top-left corner.
    static std::shared_ptr<KivStorage2> strokeTile(CGPoint location) {
        std::vector<uint8_t> pixels(512 * 512 * 4, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                uint8_t* p = pixels.data() + (static_cast<size_t>(y) * 512 + static_cast<size_t>(x)) * 4;
                p[0] = 255;
                p[3] = 255;
            }
        auto tile = storageWithPixels(512, 512, KivPixelFormat::RGBA8, pixels, true);
        tile->setLocation(location);
        return tile;
    }
};

TEST_F(KivLoadContentMergerTest, NewLayersCoverTheDocument) {
    const auto clear = attachedLayer();
    EXPECT_TRUE(CGRectEqualToRect(clear->rectInDocumentSpace(), CGRectMake(0, 0, 600, 400)));
    EXPECT_TRUE(CGRectIsNull(clear->contentBoundsInDocumentSpace()));
    const auto opaque = attachedLayer(Color::whiteColor());
    EXPECT_TRUE(CGRectEqualToRect(opaque->contentBoundsInDocumentSpace(), CGRectMake(0, 0, 600, 400)));
    EXPECT_EQ(clear->contentBuffer()->format(), KivPixelFormat::RGBA8);
}

TEST_F(KivLoadContentMergerTest, OriginsStayOnWholePixels) {
    const auto layer = attachedLayer();
    layer->setOrigin(CGPointMake(2.5, -1.5));
    EXPECT_EQ(layer->offsetToDocumentTopLeftCornerInDocumentSpace().x, 3);
    EXPECT_EQ(layer->offsetToDocumentTopLeftCornerInDocumentSpace().y, -2);
    EXPECT_EQ(layer->origin().x, 3);
    EXPECT_EQ(layer->origin().y, -2);
}

TEST_F(KivLoadContentMergerTest, TrimKeepsTheDocumentAndTheContentOutsideIt) {
    const auto layer = attachedLayer();
    layer->setRectAndUpdateTiles(CGRectMake(-100, 0, 700, 400), CGPointMake(-100, 0), false);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QString("Update Layer Size"));
    layer->trim();
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 600, 400)));

    layer->setRectAndUpdateTiles(CGRectMake(-100, 0, 700, 400), CGPointMake(-100, 0), false);
    fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::blackColor(), CGRectMake(-50, 10, 10, 10));
    layer->trim();
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(-50, 0, 650, 400)));
}

TEST_F(KivLoadContentMergerTest, DrawableModesChooseFormatAuxBufferAndLayerCopy) {
    struct Case {
        int mode;
        int64_t format;
        int64_t aux;
        bool copy;
    };
    const Case cases[] = {{2, 5, 0, false}, {3, 5, 1, false}, {4, 6, 0, false}, {5, 6, 1, false},
                          {6, 6, 0, true},  {7, 5, 0, true},  {8, 5, 5, false}, {9, 5, 5, true}};
    const auto layer = attachedLayer();
    const KivLoadContentMerger::DrawableClass drawableClass = [](const std::shared_ptr<KivMergerImage>& document,
                                                                 const std::shared_ptr<KivLoadContentMerger>& owner,
                                                                 int64_t format) {
        auto drawable = std::make_shared<KivDrawableMerger>();
        drawable->initWithLayer(document, owner, format);
        return drawable;
    };
    layer->addDrawableWithMode(1, drawableClass);
    EXPECT_EQ(layer->drawable(), nullptr);
    for (const Case& c : cases) {
        layer->addDrawableWithMode(c.mode, drawableClass);
        ASSERT_TRUE(layer->drawable()) << c.mode;
        EXPECT_EQ(layer->drawable()->contentBuffer()->format(), c.format) << c.mode;
        EXPECT_EQ(layer->drawable()->auxDrawable() ? layer->drawable()->auxDrawable()->contentBuffer()->format() : 0,
                  c.aux)
            << c.mode;
        EXPECT_EQ(layer->drawableNeedsLayerCopy(), c.copy) << c.mode;
        EXPECT_EQ(layer->realContentNode(), layer->drawable()->mergeNode()) << c.mode;
        // A second attach leaves the first drawable in place.
        const auto first = layer->drawable();
        layer->addDrawableWithMode(5, drawableClass);
        EXPECT_EQ(layer->drawable(), first);
        layer->deleteDrawable();
        image->updateGraphIfNecessary();
        EXPECT_EQ(layer->realContentNode(), layer->firstMipmapNode());
    }
}

TEST_F(KivLoadContentMergerTest, CommitIntoAMissingTileUnderTheSizeLock) {
    const auto layer = attachedLayer();
    const auto level = layer->contentBuffer()->bufferInLevel(1);
    level->deleteStorage(level->storageAtLocation(CGPointMake(1, 0), false));
    layer->setSizeLocked(true);
    ASSERT_EQ(level->storageAtLocation(CGPointMake(1, 0), true), nullptr);

    const auto stroke = strokeTile(CGPointMake(1, 0));
    layer->setBlitReason("Paint");
    layer->blitStorages({KivIdentifier::initWithIdentifier(stroke->identifier(), false)}, false);
    const auto tile = level->storageAtLocation(CGPointMake(1, 0), false);
    ASSERT_TRUE(tile);
    EXPECT_EQ(pixelsOf(*tile)[0], 255);
    EXPECT_EQ(undoTitle(*image->undoManager()), QString("Paint"));
    EXPECT_TRUE(layer->blitReason().isEmpty());
    image->undoManager()->undo();
    EXPECT_EQ(pixelsOf(*level->storageAtLocation(CGPointMake(1, 0), false))[3], 0);
    stroke->cleanup();
}

TEST_F(KivLoadContentMergerTest, StrokeCommitUndoesAndRedoesPixelIdentically) {
    const auto layer = attachedLayer(Color::colorWithRed(0.2, 0.4, 0.6, 1));
    const auto before = pixelsOfLayer(*layer);
    const auto stroke = strokeTile(CGPointMake(0, 0));
    layer->setBlitReason("Paint");
    layer->blitStorages({KivIdentifier::initWithIdentifier(stroke->identifier(), false)}, false);
    const auto after = pixelsOfLayer(*layer);
    EXPECT_NE(after, before);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    image->undoManager()->undo();
    EXPECT_EQ(pixelsOfLayer(*layer), before);
    image->undoManager()->redo();
    EXPECT_EQ(pixelsOfLayer(*layer), after);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QString("Paint"));
    stroke->cleanup();
}

TEST_F(KivLoadContentMergerTest, FullBufferUndoRestoresPixelsAndGeometry) {
    const auto layer = attachedLayer(Color::whiteColor());
    const auto before = pixelsOfLayer(*layer);
    layer->addFullBufferUndoWithTitle("Fill", {});
    fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::blackColor());
    image->undoManager()->undo();
    EXPECT_EQ(pixelsOfLayer(*layer), before);
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 600, 400)));
}

TEST_F(KivLoadContentMergerTest, ResizeIsUndoneAndRedonePixelIdentically) {
    const auto layer = attachedLayer();
    fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::colorWithRed(1, 0, 0, 1),
                  CGRectMake(100, 100, 200, 100));
    const auto before = pixelsOfLayer(*layer);
    image->undoManager()->beginUndoGrouping();
    layer->addFullUndo();
    image->undoManager()->endUndoGrouping();
    image->setSize(CGSizeMake(300, 200));
    layer->resizeTo(CGSizeMake(300, 200), 2, 72);
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 300, 200)));
    EXPECT_TRUE(CGRectEqualToRect(layer->contentBoundsInDocumentSpace(), CGRectMake(50, 50, 100, 50)));
    const auto after = pixelsOfLayer(*layer);
    image->undoManager()->undo();
    EXPECT_EQ(pixelsOfLayer(*layer), before);
    image->undoManager()->redo();
    EXPECT_EQ(pixelsOfLayer(*layer), after);
}

TEST_F(KivLoadContentMergerTest, ALayerDroppedWithoutCleanupReleasesItsPixels) {
    const auto before = KivStorageManager::sharedInstance().storagesArray().size();
    {
        auto layer = KivLayer3::initWithImage(image, image->size(), Color::whiteColor());
        EXPECT_GT(KivStorageManager::sharedInstance().storagesArray().size(), before);
    }
    EXPECT_EQ(KivStorageManager::sharedInstance().storagesArray().size(), before);
}

TEST(KivLoadContentMergerThumbnailTest, EmptyLayerThumbnailHasTheDocumentsShape) {
    const auto document = std::make_shared<documentfixtures::FakeImage>(CGSizeMake(4000, 1000));
    const auto layer = KivLayer3::initWithImage(document);
    const QImage thumbnail = layer->thumbnailWithSize(CGSizeMake(80, 80), 1, Color::clearColor());
    EXPECT_EQ(thumbnail.width(), 80);
    EXPECT_EQ(thumbnail.height(), 20);
    layer->cleanup();
}

}  // namespace
