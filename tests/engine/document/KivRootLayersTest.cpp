/*
 * Builds small documents out of solid or patterned layers and checks two things at the root of the
 * layer tree: which layer's merge node feeds the display node, and whether a whole-image resize
 * undoes and redoes without changing a byte. The display tests go through addLayer(), which marks
 * the graph stale, and display(), which rebuilds it before reading pixels. The resize test
 * compares layer pixels, selection mask, layer rectangle and display size around one undo group.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivDisplay.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KivRootLayersTest : public DocumentGraphTest {
protected:
    explicit KivRootLayersTest(CGSize size = CGSizeMake(8, 8)) : DocumentGraphTest(size) {}

    // Attaching at the current number of mergers puts each new layer above the earlier ones. The
    // graph has to be invalidated here, because display() only asks for an update if one is
    // necessary.
    std::shared_ptr<KivLayer3> addLayer(const Color& color) {
        auto layer = KivLayer3::initWithImage(image, image->size(), color);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->invalidateGraph();
        return layer;
    }

    // The display's first tile after the graph is brought up to date.
    std::vector<uint8_t> display() {
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(image->displayNode(), CGPointMake(0, 0), 1);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros cannot return from a
        // function with a result. On failure the caller gets an empty vector.
        EXPECT_TRUE(storage);
        if (!storage) return {};
        const auto pixels = pixelsOf(*storage);
        // The storage comes back locked for the caller, so it is unlocked only after its pixels
        // have been copied.
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        return pixels;
    }
};

TEST_F(KivRootLayersTest, TheTopmostShownLayerFeedsTheDisplayAndNoneShowsNothing) {
    const auto red = addLayer(Color::colorWithRed(1, 0, 0, 1));
    const auto blue = addLayer(Color::colorWithRed(0, 0, 1, 1));
    auto pixels = display();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));

    blue->properties()->setBool(false, QStringLiteral("enabled"));
    pixels = display();
    // The node is compared after display(), since switching a layer off shows in the wiring only
    // once the graph has been updated.
    EXPECT_EQ(image->displayNode()->firstChild(), red->mergeNode());
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    red->properties()->setBool(false, QStringLiteral("enabled"));
    pixels = display();
    EXPECT_FALSE(image->displayNode()->hasChild());
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0; }));
}

class KivRootLayersResizeTest : public KivRootLayersTest {
protected:
    KivRootLayersResizeTest() : KivRootLayersTest(CGSizeMake(1000, 500)) {}

    // The document's size as an image command changes it: undone with the layers.
    void setSizeWithUndo(CGSize size) {
        const CGSize present = image->size();
        // The undo action calls this same method with the old size, so running it during an undo
        // registers the opposite change, and that is what redo runs.
        image->undoManager()->registerUndo([this, present] { setSizeWithUndo(present); });
        image->setSize(size);
    }

    static std::vector<uint8_t> pixelsOfLayer(KivLoadContentMerger& layer) {
        const auto copy = layer.contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectInfinite);
        auto pixels = pixelsOf(*copy);
        copy->cleanup();
        return pixels;
    }
};

// A whole-image resize recorded with the full undo comes back pixel for pixel, both ways.
TEST_F(KivRootLayersResizeTest, AHalvingResizeIsUndoneAndRedoneExactly) {
    const auto layer = addLayer(Color::clearColor());
    std::vector<uint8_t> pattern(1000 * 500 * 4);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 1000; ++x) {
            uint8_t* p = &pattern[size_t((y * 1000 + x) * 4)];
            // The colour bytes wrap at 256 and alpha stays within 128 to 255, so neighbouring
            // pixels differ and a shifted or resampled copy would not match. For x = 300, y = 10
            // the bytes are 62, 38, 30 and 182.
            p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(x ^ y), p[2] = uint8_t(y * 3), p[3] = uint8_t(128 + (x + y) % 128);
        }
    layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pattern.data(), 5, CGSizeMake(1000, 500), 1000 * 4, 4,
                                                           CGPointMake(0, 0));
    image->select()->selectAll();
    const auto maskBefore = image->selectable()->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectInfinite);
    const auto before = pixelsOfLayer(*layer);
    const CGRect rectBefore = layer->rectInDocumentSpace();

    const auto undoManager = image->undoManager();
    // One group holds the size change and the layers' resize, so a single undo() must reverse
    // both. The full undo is recorded first, while the layers still have their old size and
    // pixels.
    undoManager->beginUndoGrouping();
    image->rootLayers()->addFullUndo();
    setSizeWithUndo(CGSizeMake(500, 250));
    image->rootLayers()->resizeTo(CGSizeMake(500, 250), 2, 72);
    undoManager->endUndoGrouping();
    EXPECT_TRUE(CGSizeEqualToSize(image->rootLayers()->display()->size(), CGSizeMake(500, 250)));
    EXPECT_TRUE(CGSizeEqualToSize(layer->rectInDocumentSpace().size, CGSizeMake(500, 250)));
    const auto after = pixelsOfLayer(*layer);
    EXPECT_EQ(after.size(), size_t(500 * 250 * 4));

    undoManager->undo();
    EXPECT_TRUE(CGSizeEqualToSize(image->rootLayers()->display()->size(), CGSizeMake(1000, 500)));
    EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), rectBefore));
    // Comparing inside EXPECT_TRUE keeps pixel data out of the failure message.
    EXPECT_TRUE(pixelsOfLayer(*layer) == before);
    // The selection came back with the layers.
    const auto maskAfterUndo = image->selectable()->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectInfinite);
    EXPECT_TRUE(pixelsOf(*maskAfterUndo) == pixelsOf(*maskBefore));
    maskAfterUndo->cleanup();
    maskBefore->cleanup();

    undoManager->redo();
    EXPECT_TRUE(CGSizeEqualToSize(image->rootLayers()->display()->size(), CGSizeMake(500, 250)));
    EXPECT_TRUE(pixelsOfLayer(*layer) == after);
}

}  // namespace
