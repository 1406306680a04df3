/*
 * Checks how a picture becomes a new layer, from memory or from a file, where it is placed, and
 * how a layer is cut to the document. LayerTreeTest supplies the image, the tree builder and the
 * undo helpers; the numbers below rest on its document of 64 × 64. The tests put a two-coloured
 * picture in and read single pixels back, so position, colour and alpha are checked together.
 */
#include "LayerTreeFixtures.h"

#include "engine/storage/KivStorage2.h"
#include "platform/Color.h"

#include <QTemporaryDir>

using layertreefixtures::LayerTreeTest;

namespace {

class KivImage3ImageLayerTest : public LayerTreeTest {
protected:
    // The layer's pixel at the document point as 8-bit values.
    static QList<int> pixel(const std::shared_ptr<KivLayer3>& layer, CGPoint point) {
        // Only one pixel is copied out, so it sits at (0, 0) of the copy whatever the document
        // point was.
        const auto storage = layer->getContentRAMStorageInRect(CGRectMake(point.x, point.y, 1, 1));
        // An empty list means that nothing could be read. It differs from a transparent pixel,
        // which is 0, 0, 0, 0, so the comparison fails instead of crashing.
        if (!storage) return {};
        const auto color = storage->colorAtLocation(CGPointMake(0, 0));
        // Released before the colour is checked, so both ways out leave no storage behind.
        storage->cleanup();
        if (!color) return {};
        return {static_cast<int>(std::lround(color->red() * 255)), static_cast<int>(std::lround(color->green() * 255)),
                static_cast<int>(std::lround(color->blue() * 255)), static_cast<int>(std::lround(color->alpha() * 255))};
    }

    // 10 × 10: opaque red on the left half, half-transparent blue on the right.
    static QImage picture() {
        // This Qt format stores straight alpha, so the right half is kept as 0, 0, 255, 128 with
        // full blue.
        QImage image(10, 10, QImage::Format_RGBA8888);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                image.setPixelColor(x, y, x < 5 ? QColor(255, 0, 0, 255) : QColor(0, 0, 255, 128));
        return image;
    }
};

TEST_F(KivImage3ImageLayerTest, AnImageLayerHoldsThePictureAtItsOriginInStraightColour) {
    build({"A"});
    image->activateMerger(layer("A"));
    const auto added = image->addLayerWithOSImage(picture(), CGPointMake(60, 3), QStringLiteral("Paste"));
    EXPECT_EQ(added->name(), "Layer 2");
    EXPECT_EQ(children(), QStringList({"A", "Layer 2"}));
    EXPECT_EQ(undoTitle(*image->undoManager()), "Paste");
    // The picture sticks out of the document: the layer covers both.
    const CGRect rect = added->rectInDocumentSpace();
    // The picture starts at x = 60 and is 10 wide, so the layer reaches 70, six pixels past the
    // document. The top stays at 0 because the layer covers the document too, not just the picture
    // from y = 3.
    EXPECT_EQ(CGRectGetMaxX(rect), 70);
    EXPECT_EQ(CGRectGetMinY(rect), 0);
    EXPECT_EQ(pixel(added, CGPointMake(60, 3)), QList<int>({255, 0, 0, 255}));
    // This is the picture's last pixel, (60 + 9, 3 + 9). Premultiplied colour would read 128 in
    // blue instead of 255.
    EXPECT_EQ(pixel(added, CGPointMake(69, 12)), QList<int>({0, 0, 255, 128})) << "not darkened by its alpha";
    EXPECT_EQ(pixel(added, CGPointMake(10, 30)), QList<int>({0, 0, 0, 0}));
}

TEST_F(KivImage3ImageLayerTest, PlacementCentresOnTheDocumentAndStaysInside) {
    struct Case {
        CGSize size;
        CGPoint origin;
    };
    // The origin is (64 - size) / 2 on each axis: 10 gives 27, 64 gives 0, 100 gives -18 and 80
    // gives -8.
    const Case cases[] = {
        {CGSizeMake(10, 10), CGPointMake(27, 27)},
        {CGSizeMake(11, 11), CGPointMake(27, 27)},    // 26.5 rounds away from zero
        {CGSizeMake(64, 10), CGPointMake(0, 27)},
        {CGSizeMake(100, 80), CGPointMake(-18, -8)},  // larger both ways: centred on the document
    };
    for (const Case& c : cases) {
        const CGPoint origin = image->centerCanvasInDocumentSpaceWithImageSize(c.size);
        EXPECT_EQ(origin.x, c.origin.x) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(origin.y, c.origin.y) << c.size.width << "x" << c.size.height;
    }
}

TEST_F(KivImage3ImageLayerTest, AnImageFileBecomesALayerAndAnUnreadableOneAddsNothing) {
    QTemporaryDir folder;
    const QString path = folder.filePath("picture.png");
    // PNG is lossless, so the colours can be compared exactly after loading.
    ASSERT_TRUE(picture().save(path));
    const auto added = image->addLayerWithImageURL(QUrl::fromLocalFile(path));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Drag");
    // No point was given, so the 10 × 10 picture is centred at (27, 27), and its first pixel is
    // red.
    EXPECT_EQ(pixel(added, CGPointMake(27, 27)), QList<int>({255, 0, 0, 255}));

    QFile broken(folder.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    // Closing writes out the buffered text, so the loader finds a file with the wrong content and
    // not an empty one.
    broken.close();
    EXPECT_EQ(image->addLayerWithImageURL(QUrl::fromLocalFile(broken.fileName())), nullptr);
    EXPECT_EQ(image->addLayerWithImageURL(QUrl::fromLocalFile(folder.filePath("missing.png"))), nullptr);
    // The single step is the one from the good file; neither failure added another.
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
}

}  // namespace

namespace {

TEST_F(KivImage3ImageLayerTest, CroppingToTheDocumentDropsThePixelsOutsideAndUndoBringsThemBack) {
    // The layer reaches 10 pixels past the document on each side: from -10 to -10 + 84 = 74,
    // against 0 to 64.
    const auto wide = KivLayer3::initWithImage(image, CGRectMake(-10, -10, 84, 84), Color::colorWithRed(1, 0, 0, 1), 5);
    wide->setNameQuiet("Wide");
    image->rootLayers()->attachMerger(wide, 0);
    // The layer is in the tree but not selected yet, so there is nothing to crop.
    EXPECT_FALSE(image->canCropSelectedLayersToImageBounds());
    image->activateMerger(wide);
    ASSERT_TRUE(image->canCropSelectedLayersToImageBounds());
    image->cropSelectedLayersToImageBounds();
    EXPECT_TRUE(CGRectEqualToRect(wide->rectInDocumentSpace(), CGRectMake(0, 0, 64, 64)));
    EXPECT_EQ(undoTitle(*image->undoManager()), "Crop Layer");
    undoStep();
    EXPECT_TRUE(CGRectEqualToRect(wide->rectInDocumentSpace(), CGRectMake(-10, -10, 84, 84)));
    // The point lies outside the document, so this shows that undo returns the cut pixels and not
    // just the rectangle.
    EXPECT_EQ(pixel(wide, CGPointMake(-5, -5)), QList<int>({255, 0, 0, 255}));
}

}  // namespace
