/*
 * Exercises a document layer's pixel storage on a 600 × 400 document: its rectangle and content
 * bounds, the drawable attached while painting, commits of painted tiles, undo, resizing and
 * thumbnails. The tests mostly write into level 1 of the layer's mipmapped content buffer, run one
 * layer operation, then read the pixels back through a temporary copy. Undo tests compare such
 * copies taken before the change, after it, and after undo and redo. Pixels written straight into
 * the buffer bypass the layer, so where bounds or thumbnails matter the cached ones are
 * invalidated by hand before they are asked for.
 */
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
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/support/ImageComparison.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

class KivLoadContentMergerTest : public DocumentGraphTest {
protected:
    // With tiles of 512 pixels, as strokeTile makes them, a width of 600 needs a second column
    // that the document fills for only 88 pixels. Tests that use tile (1, 0) depend on a document
    // wider than one tile.
    KivLoadContentMergerTest() : DocumentGraphTest(CGSizeMake(600, 400)) {}

    // Adds the layer at the index equal to the current count, so it lands after all the layers
    // already there. The size is the document's at the time of the call, so a test that resizes
    // the document must create its layers first.
    std::shared_ptr<KivLayer3> attachedLayer(const Color& color = Color::clearColor()) {
        auto layer = KivLayer3::initWithImage(image, image->size(), color);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        return layer;
    }

    // The layer's pixels over its rectangle.
    static std::vector<uint8_t> pixelsOfLayer(KivLoadContentMerger& layer) {
        // The rectangle is the layer's current one, so the length of the result follows the
        // layer's size. Comparing two results therefore also catches a layer that came back with a
        // different pixel count.
        const auto copy = layer.getContentRAMStorageInRect(layer.rectInDocumentSpace());
        std::vector<uint8_t> pixels = pixelsOf(*copy);
        // The copy is a storage of its own and is given back here, after its pixels have been
        // moved into the vector.
        copy->cleanup();
        return pixels;
    }

    // A stroke's tile at the location: a red square in its top-left corner.
    static std::shared_ptr<KivStorage2> strokeTile(CGPoint location) {
        // Zeroed bytes are transparent, so outside the square the tile has nothing to paint. The
        // location counts tiles, not pixels: (1, 0) is the second tile of the first row. The
        // caller has to call cleanup on the tile when done.
        std::vector<uint8_t> pixels(512 * 512 * 4, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Four bytes per pixel in rows of 512: pixel (2, 1) starts at byte (1 * 512 + 2) *
                // 4 = 2056. Only red and alpha are set, which gives opaque red.
                uint8_t* p = pixels.data() + (static_cast<size_t>(y) * 512 + static_cast<size_t>(x)) * 4;
                p[0] = 255;
                p[3] = 255;
            }
        auto tile = storageWithPixels(512, 512, KivPixelFormat::RGBA8, pixels, true);
        tile->setLocation(location);
        return tile;
    }

    // Loads tightly packed straight RGBA pixels over the layer's rectangle from (0, 0).
    static void loadPixels(KivLoadContentMerger& layer, const std::vector<uint8_t>& pixels, int width, int height) {
        // The row stride is width * 4, 2400 bytes for a 600-pixel row, so the vector must hold
        // width * height * 4 bytes without padding.
        layer.contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8,
                                                              CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                              CGPointMake(0, 0));
        // The bytes went into the buffer behind the layer's back. Without these two calls the
        // layer could still answer with the bounds and thumbnail of its former content.
        layer.invalidateContentBounds();
        layer.setThumbnailIsInvalid(true);
    }

    // The picture's pixels as tightly packed straight RGBA.
    static std::vector<uint8_t> bytesOf(const QImage& picture) {
        // The conversion also undoes premultiplied alpha, so the bytes compare directly with
        // expected straight colours. Rows are then copied one by one at width * 4 bytes, which
        // keeps any scan line padding out.
        const QImage straight = picture.convertToFormat(QImage::Format_RGBA8888);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < straight.height(); ++y)
            bytes.insert(bytes.end(), straight.constScanLine(y), straight.constScanLine(y) + straight.width() * 4);
        return bytes;
    }
};

TEST_F(KivLoadContentMergerTest, NewLayersCoverTheDocument) {
    const auto clear = attachedLayer();
    EXPECT_TRUE(CGRectEqualToRect(clear->rectInDocumentSpace(), CGRectMake(0, 0, 600, 400)));
    // The layer's rectangle and its content bounds are separate things: a transparent layer still
    // covers the document, but its bounds are the null rectangle, not an empty one at the origin.
    EXPECT_TRUE(CGRectIsNull(clear->contentBoundsInDocumentSpace()));
    const auto opaque = attachedLayer(Color::whiteColor());
    EXPECT_TRUE(CGRectEqualToRect(opaque->contentBoundsInDocumentSpace(), CGRectMake(0, 0, 600, 400)));
    EXPECT_EQ(clear->contentBuffer()->format(), KivPixelFormat::RGBA8);
}

TEST_F(KivLoadContentMergerTest, OriginsStayOnWholePixels) {
    const auto layer = attachedLayer();
    // Halves round away from zero on both axes: 2.5 becomes 3 and -1.5 becomes -2.
    layer->setOrigin(CGPointMake(2.5, -1.5));
    EXPECT_EQ(layer->offsetToDocumentTopLeftCornerInDocumentSpace().x, 3);
    EXPECT_EQ(layer->offsetToDocumentTopLeftCornerInDocumentSpace().y, -2);
    EXPECT_EQ(layer->origin().x, 3);
    EXPECT_EQ(layer->origin().y, -2);
}

TEST_F(KivLoadContentMergerTest, TrimKeepsTheDocumentAndTheContentOutsideIt) {
    const auto layer = attachedLayer();
    // Extends the layer 100 pixels to the left of the document, to x from -100 to 600. Nothing is
    // painted there, so trim may take the whole strip away again.
    layer->setRectAndUpdateTiles(CGRectMake(-100, 0, 700, 400), CGPointMake(-100, 0), false);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QString("Update Layer Size"));
    layer->trim();
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 600, 400)));

    layer->setRectAndUpdateTiles(CGRectMake(-100, 0, 700, 400), CGPointMake(-100, 0), false);
    // The square covers x from -50 to -40, outside the document. Trim must stop at its left edge,
    // which leaves a width of 600 + 50 = 650; the empty strip from -100 to -50 goes.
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
    // Each row is mode, format of the drawable's buffer, format of the auxiliary drawable's buffer
    // with 0 for no auxiliary drawable, and whether the drawable needs a copy of the layer.
    const Case cases[] = {{2, 5, 0, false}, {3, 5, 1, false}, {4, 6, 0, false}, {5, 6, 1, false},
                          {6, 6, 0, true},  {7, 5, 0, true},  {8, 5, 5, false}, {9, 5, 5, true}};
    const auto layer = attachedLayer();
    // The layer makes its drawable through this factory and passes it the format that belongs to
    // the mode, which is why the format can be checked on the finished drawable.
    const KivLoadContentMerger::DrawableClass drawableClass = [](const std::shared_ptr<KivMergerImage>& document,
                                                                 const std::shared_ptr<KivLoadContentMerger>& owner,
                                                                 int64_t format) {
        auto drawable = std::make_shared<KivDrawableMerger>();
        drawable->initWithLayer(document, owner, format);
        return drawable;
    };
    // Mode 1 attaches nothing, so the loop below starts with a layer that has no drawable.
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
        // While a drawable is attached, its merge node stands in for the layer's own content in
        // the graph.
        EXPECT_EQ(layer->realContentNode(), layer->drawable()->mergeNode()) << c.mode;
        // A second attach leaves the first drawable in place.
        const auto first = layer->drawable();
        // Mode 5 would give a drawable with an auxiliary one, but the attached drawable must be
        // deleted before another can take its place.
        layer->addDrawableWithMode(5, drawableClass);
        EXPECT_EQ(layer->drawable(), first);
        layer->deleteDrawable();
        // The graph is brought up to date before the check that the layer's own first mipmap node
        // supplies the content again.
        image->updateGraphIfNecessary();
        EXPECT_EQ(layer->realContentNode(), layer->firstMipmapNode());
    }
}

TEST_F(KivLoadContentMergerTest, CommitIntoAMissingTileUnderTheSizeLock) {
    const auto layer = attachedLayer();
    const auto level = layer->contentBuffer()->bufferInLevel(1);
    // The tile is deleted before the size is locked, so that the commit meets a gap in a locked
    // layer.
    level->deleteStorage(level->storageAtLocation(CGPointMake(1, 0), false));
    layer->setSizeLocked(true);
    // Under the lock even a request with true yields no tile, which proves that the commit itself
    // has to supply the one found afterwards.
    ASSERT_EQ(level->storageAtLocation(CGPointMake(1, 0), true), nullptr);

    const auto stroke = strokeTile(CGPointMake(1, 0));
    // The reason becomes the title of the undo step and is used up by the commit: it is empty
    // afterwards, so a later commit can't inherit it.
    layer->setBlitReason("Paint");
    layer->blitStorages({KivIdentifier::initWithIdentifier(stroke->identifier(), false)}, false);
    const auto tile = level->storageAtLocation(CGPointMake(1, 0), false);
    ASSERT_TRUE(tile);
    EXPECT_EQ(pixelsOf(*tile)[0], 255);
    EXPECT_EQ(undoTitle(*image->undoManager()), QString("Paint"));
    EXPECT_TRUE(layer->blitReason().isEmpty());
    image->undoManager()->undo();
    // Undo need not remove the tile again. A storage is still expected at the location, with its
    // first pixel transparent.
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
    // Guards the undo check below, which would pass without meaning anything if the commit had
    // changed no pixels.
    EXPECT_NE(after, before);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    image->undoManager()->undo();
    EXPECT_EQ(pixelsOfLayer(*layer), before);
    image->undoManager()->redo();
    EXPECT_EQ(pixelsOfLayer(*layer), after);
    // Redo puts the same single step back, title included, rather than adding a second one.
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QString("Paint"));
    stroke->cleanup();
}

TEST_F(KivLoadContentMergerTest, FullBufferUndoRestoresPixelsAndGeometry) {
    const auto layer = attachedLayer(Color::whiteColor());
    const auto before = pixelsOfLayer(*layer);
    // Has to come before the fill, since it is the buffer's state at this point that undo brings
    // back.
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
    // The full undo is registered before anything changes and in a group of its own, so that one
    // undo call takes the whole resize back.
    image->undoManager()->beginUndoGrouping();
    layer->addFullUndo();
    image->undoManager()->endUndoGrouping();
    image->setSize(CGSizeMake(300, 200));
    // The document already has its new size here. Everything halves, so the red area at (100, 100)
    // of 200 × 100 ends up at (50, 50) with 100 × 50.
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
        // The layer is not attached to the document, so no layer group keeps it alive beyond the
        // closing brace. The count of storages must then return to its former value although
        // cleanup was not called.
        auto layer = KivLayer3::initWithImage(image, image->size(), Color::whiteColor());
        EXPECT_GT(KivStorageManager::sharedInstance().storagesArray().size(), before);
    }
    EXPECT_EQ(KivStorageManager::sharedInstance().storagesArray().size(), before);
}


// A ramp of red across and green down the 600 × 400 document.
std::vector<uint8_t> rampPixels() {
    // Dividing by 599 and 399 makes the last column and row reach exactly 255. In the middle, x =
    // 300 gives 300 * 255 / 599 = 127.7, stored as 128.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            pixels.insert(pixels.end(), {uint8_t(std::lround(x * 255.0 / 599)), uint8_t(std::lround(y * 255.0 / 399)),
                                         128, 255});
    return pixels;
}

// A layer that fills the document is reduced into the box, at a 2× screen scale
// with a one-pixel transparent margin; each thumbnail pixel shows the ramp at the
// document place its centre maps to.
TEST_F(KivLoadContentMergerTest, ThumbnailOfADocumentFillingLayerMatchesTheReduction) {
    const auto layer = attachedLayer(Color::whiteColor());
    loadPixels(*layer, rampPixels(), 600, 400);
    struct Case {
        double scale;
        int width, height, margin;
    };
    // The 60 × 60 box fits 600 × 400 at a tenth, giving 60 × 40. At scale 2 that is 120 × 80
    // pixels, of which the margin leaves 118 × 78 for the picture.
    for (const Case c : {Case{1, 60, 40, 0}, Case{2, 120, 80, 1}}) {
        SCOPED_TRACE(c.scale);
        // A thumbnail is kept once made, so the one from the previous scale is discarded first.
        layer->setThumbnailIsInvalid(true);
        const QImage thumbnail = layer->thumbnailWithSize(CGSizeMake(60, 60), c.scale, Color::clearColor());
        ASSERT_EQ(thumbnail.width(), c.width);
        ASSERT_EQ(thumbnail.height(), c.height);
        EXPECT_EQ(thumbnail.devicePixelRatio(), c.scale);
        const int innerWidth = c.width - 2 * c.margin, innerHeight = c.height - 2 * c.margin;
        std::vector<uint8_t> expected;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int i = x - c.margin, j = y - c.margin;
                if (i < 0 || j < 0 || i >= innerWidth || j >= innerHeight) {
                    expected.insert(expected.end(), {0, 0, 0, 0});
                    continue;
                }
                // Maps the centre of a thumbnail pixel to a document position, counted from pixel
                // centres. At scale 1, i = 0 gives 0.5 * 10 - 0.5 = 4.5, so red is 4.5 * 255 / 599
                // = 1.9, rounded to 2.
                const double u = std::clamp((i + 0.5) * 600 / innerWidth - 0.5, 0.0, 599.0);
                const double v = std::clamp((j + 0.5) * 400 / innerHeight - 0.5, 0.0, 399.0);
                expected.insert(expected.end(), {uint8_t(std::lround(u * 255 / 599)),
                                                 uint8_t(std::lround(v * 255 / 399)), 128, 255});
            }
        EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(thumbnail), expected, c.width, c.height, 4, 2));
    }
}

// Content smaller than the box is enlarged from a copy of its bounds alone.
TEST_F(KivLoadContentMergerTest, ThumbnailOfSmallContentIsEnlargedFromItsBounds) {
    const auto layer = attachedLayer();
    // The red and blue squares together have bounds of 10 × 5. Fitted into a box of 40 they grow
    // four times to 40 × 20, and the edge between the colours falls at x = 5 * 4 = 20.
    fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::colorWithRed(1, 0, 0, 1), CGRectMake(100, 100, 5, 5));
    fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::colorWithRed(0, 0, 1, 1), CGRectMake(105, 100, 5, 5));
    layer->invalidateContentBounds();
    layer->setThumbnailIsInvalid(true);
    // The image is also kept for the last check: an equal cacheKey means that the second call
    // returned the same image data, not merely a new picture with equal pixels.
    const QImage thumbnail = layer->thumbnailWithSize(CGSizeMake(40, 40), 1, Color::clearColor());
    ASSERT_EQ(thumbnail.width(), 40);
    ASSERT_EQ(thumbnail.height(), 20);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            expected.insert(expected.end(), {uint8_t(x < 20 ? 255 : 0), 0, uint8_t(x < 20 ? 0 : 255), 255});
    EXPECT_TRUE(testsupport::pixelBytesNear(bytesOf(thumbnail), expected, 40, 20, 4, 1));
    // Kept until the layer changes.
    EXPECT_EQ(layer->thumbnailWithSize(CGSizeMake(40, 40), 1, Color::clearColor()).cacheKey(), thumbnail.cacheKey());
}

// A one-pixel checkerboard reduced to 40 % comes out an even grey when a smooth
// interpolation blurs it first; nearest neighbour keeps picking whole squares.
TEST_F(KivLoadContentMergerTest, StrongReductionsAreBlurredFirstExceptWithNearestNeighbour) {
    std::vector<uint8_t> checkerboard;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            checkerboard.insert(checkerboard.end(), {v, v, v, 255});
        }
    struct Case {
        int interpolation;
        bool even;
    };
    const std::vector<Case> cases = {{KivInterpolationNearest, false}, {KivInterpolationLinear, true}};
    std::vector<std::shared_ptr<KivLayer3>> layers;
    // Both layers are created before the document shrinks, because attachedLayer takes the
    // document's current size and the checkerboard needs all 600 × 400 pixels.
    for (size_t i = 0; i < cases.size(); ++i) {
        layers.push_back(attachedLayer(Color::whiteColor()));
        loadPixels(*layers.back(), checkerboard, 600, 400);
    }
    image->setSize(CGSizeMake(240, 160));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case c = cases[i];
        SCOPED_TRACE(c.interpolation);
        const auto& layer = layers[i];
        layer->resizeTo(CGSizeMake(240, 160), c.interpolation, 72);
        ASSERT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, 240, 160)));
        const auto pixels = pixelsOfLayer(*layer);
        int deviation = 0;
        // The red channel is enough, as the squares are grey. Untouched black or white lies 128 or
        // 127 away from the middle, while a well blurred pixel lies close to it; the limits of 100
        // and 16 tell the two apart.
        for (size_t p = 0; p < pixels.size(); p += 4) deviation = std::max(deviation, std::abs(pixels[p] - 128));
        if (c.even)
            EXPECT_LE(deviation, 16);
        else
            EXPECT_GE(deviation, 100);
    }
}

TEST(KivLoadContentMergerThumbnailTest, EmptyLayerThumbnailHasTheDocumentsShape) {
    // A document of its own, as the shape matters here: 4000 × 1000 fits the box of 80 at one
    // fiftieth, which gives 80 × 20. The empty layer has no content bounds to take a shape from.
    const auto document = std::make_shared<documentfixtures::FakeImage>(CGSizeMake(4000, 1000));
    const auto layer = KivLayer3::initWithImage(document);
    const QImage thumbnail = layer->thumbnailWithSize(CGSizeMake(80, 80), 1, Color::clearColor());
    EXPECT_EQ(thumbnail.width(), 80);
    EXPECT_EQ(thumbnail.height(), 20);
    layer->cleanup();
}

}  // namespace
