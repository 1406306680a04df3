/*
 * Checks how layers are copied: within one document, from one document into another, into a new
 * document, and together with a pixel selection. The tests build a small tree of named layers, run
 * one command on the image and then compare child order, names, selection, undo history and
 * pixels. Two helpers read pixels in document coordinates, so results can be compared even where
 * two layers have different rectangles. Tests that run several cases rebuild the fixture inside
 * their loop. Cropping is covered last, since it uses the same square selection as duplicating a
 * single layer.
 */
#include "LayerTreeFixtures.h"

#include "engine/document/KivSelectable.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"

#include <algorithm>
#include <vector>

using layertreefixtures::LayerTreeTest;
using layertreefixtures::namesOf;

namespace {

class KivImage3DuplicateTest : public LayerTreeTest {
protected:
    // The square (10, 10)-(30, 30) selected, recording no step.
    void selectSquare() {
        // The cropping test expects an undo count of exactly 1 after its command, so the selection
        // must not add a step of its own.
        image->undoManager()->disableUndoRegistration();
        image->selectable()->selectRectangle(CGRectMake(10, 10, 20, 20));
        image->undoManager()->enableUndoRegistration();
    }

    // The colour of the layer's pixel at the document point.
    static std::optional<Color> pixel(const std::shared_ptr<KivMerger>& merger, CGPoint point) {
        // A merger that is not a raster layer, such as a group, gives nullopt. Several tests use
        // the result without checking it, so they must pass raster layers.
        const auto raster = std::dynamic_pointer_cast<KivLoadContentMerger>(merger);
        if (!raster) return std::nullopt;
        // The request is one pixel in size, so the wanted colour is at (0, 0) of the returned
        // storage whatever the document point was.
        const auto storage = raster->getContentRAMStorageInRect(CGRectMake(point.x, point.y, 1, 1));
        if (!storage) return std::nullopt;
        auto color = storage->colorAtLocation(CGPointMake(0, 0));
        storage->cleanup();
        return color;
    }

    // The layer's RGBA bytes over a document rectangle, row by row, transparent beyond the layer.
    static std::vector<uint8_t> pixels(KivLoadContentMerger& merger, CGRect rect) {
        // The casts drop fractions, so the rectangle should have whole-number sizes and offsets.
        const int w = int(rect.size.width), h = int(rect.size.height);
        // Zero bytes read as transparent, so whatever the copy below does not reach already has
        // its final value.
        std::vector<uint8_t> bytes(std::size_t(w * h * 4), 0);
        // A rectangle that misses the layer entirely gives a null intersection, and the zeroed
        // bytes are returned without asking the layer for anything.
        const CGRect covered = CGRectIntersection(rect, merger.rectInDocumentSpace());
        const auto storage = CGRectIsNull(covered) ? nullptr : merger.getContentRAMStorageInRect(covered);
        if (!storage) return bytes;
        // Position of the covered part inside the requested rectangle. With a 64 wide request at
        // (0, 0) and a covered part starting at (12, 4), the first row is written at byte (4 * 64
        // + 12) * 4 = 1072.
        const int left = int(covered.origin.x - rect.origin.x), top = int(covered.origin.y - rect.origin.y);
        // Rows are copied one at a time because the storage has its own bytesPerRow, while the
        // result is packed at w * 4 bytes per row.
        if (const uint8_t* data = storage->data8())
            for (int y = 0; y < storage->height(); ++y)
                std::copy_n(data + std::ptrdiff_t(y) * storage->bytesPerRow(), std::size_t(storage->width()) * 4,
                            bytes.begin() + std::ptrdiff_t(((top + y) * w + left) * 4));
        storage->cleanup();
        return bytes;
    }
};

TEST_F(KivImage3DuplicateTest, CopyNamesAreUniqueAmongTheTopLevelLayers) {
    struct Case {
        QStringList tree;
        const char* duplicated;
        const char* name;
    };
    // An existing "copy" ending is counted up, not repeated: duplicating "Sky copy" gives "Sky
    // copy 2", and so does duplicating "Sky" when "Sky copy" is taken.
    const Case cases[] = {
        {{"Sky"}, "Sky", "Sky copy"},
        {{"Sky", "Sky copy"}, "Sky copy", "Sky copy 2"},
        {{"Sky", "Sky copy"}, "Sky", "Sky copy 2"},
        {{"Sky", "Sky copy", "Sky copy 2"}, "Sky copy 2", "Sky copy 3"},
        {{"G{X,X copy}"}, "X", "X copy"},  // names inside groups are not compared
    };
    for (const Case& c : cases) {
        // The framework calls SetUp and TearDown once per test, so the loop calls them itself to
        // keep one case's tree out of the next.
        SetUp();
        build(c.tree);
        image->activateMerger(layer(c.duplicated));
        image->duplicateSelectedLayers();
        const auto copy = image->activeLayer();
        ASSERT_NE(copy, nullptr) << c.duplicated;
        EXPECT_EQ(copy->name(), c.name) << c.duplicated;
        EXPECT_NE(copy->identifier(), layer(c.duplicated)->identifier());
        // Directly above the original.
        EXPECT_EQ(copy->groupMerger(), layer(c.duplicated)->groupMerger());
        // A higher index means further up. Duplicating "Sky" at 0 puts the copy at 1 and pushes an
        // existing "Sky copy" to 2.
        EXPECT_EQ(copy->indexInGroup(), layer(c.duplicated)->indexInGroup() + 1) << c.duplicated;
        EXPECT_EQ(undoTitle(*image->undoManager()), "Duplicate Layers");
        TearDown();
    }
}

TEST_F(KivImage3DuplicateTest, DuplicatingSeveralLayersSelectsEveryCopyAndCopiesAGroupOnce) {
    build({"A", "G{B,C}", "D"});
    // B is selected both by itself and through its group G. Only G may be duplicated for it,
    // otherwise a loose "B copy" would turn up as well.
    selectOnly({"A", "B", "G"});
    image->duplicateSelectedLayers();
    // The copies land above the last selected layer (G), in order; B travels inside G's copy.
    EXPECT_EQ(children(), QStringList({"A", "G", "A copy", "G copy", "D"}));
    EXPECT_EQ(children("G copy"), QStringList({"B", "C"}));
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A copy", "G copy"}));
    // With more than one layer selected there is no single active layer.
    EXPECT_EQ(image->activeLayer(), nullptr);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);

    // Holding the pointer lets the check after redo compare object identity, which a newly made
    // layer of the same name would fail.
    const auto copy = layer("A copy");
    undoStep();
    EXPECT_EQ(children(), QStringList({"A", "G", "D"}));
    // Undo also brings back the earlier selection, including B inside the group.
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A", "B", "G"}));
    redoStep();
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(2), copy) << "redo puts the same copies back";
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A copy", "G copy"}));
}

TEST_F(KivImage3DuplicateTest, DuplicatingOrDeletingNothingRecordsNothing) {
    // Neither build nor the two commands may leave an undo step here, and the tree has no selected
    // layer to act on.
    build({"A"});
    image->duplicateSelectedLayers();
    image->deleteSelectedLayers();
    EXPECT_EQ(children(), QStringList({"A"}));
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
}

TEST_F(KivImage3DuplicateTest, PastingFromAnotherDocumentKeepsNamesAndPixels) {
    const auto source = KivImage3::initWithSize(CGSizeMake(64, 64));
    const auto red = KivLayer3::initWithImage(source, CGSizeMake(64, 64), Color::colorWithRed(1, 0, 0, 1));
    red->setNameQuiet("Red");
    const auto sourceGroup = KivLayersGroup::initWithImage(source);
    sourceGroup->setNameQuiet("Folder");
    sourceGroup->attachMerger(KivLayer3::initWithImage(source), 0);
    source->rootLayers()->attachMerger(red, 0);
    source->rootLayers()->attachMerger(sourceGroup, 1);

    build({"A", "B"});
    image->activateMerger(layer("A"));
    // The unknown identifier is skipped without stopping the paste. The other two go directly
    // above the active layer A in the order given, at indices 1 and 2, which moves B to 3.
    image->pasteLayersWithIdentifiers({red->identifier(), "unknown", sourceGroup->identifier()}, source);
    EXPECT_EQ(children(), QStringList({"A", "Red", "Folder", "B"}));
    EXPECT_NE(layer("Red")->identifier(), red->identifier());
    // The pasted layer must belong to the receiving document, because the source is cleaned up
    // separately at the end.
    EXPECT_EQ(layer("Red")->image(), image);
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"Red", "Folder"}));
    EXPECT_EQ(undoTitle(*image->undoManager()), "Paste Layers");
    const auto painted = pixel(layer("Red"), CGPointMake(10, 10));
    ASSERT_TRUE(painted);
    EXPECT_DOUBLE_EQ(painted->red(), 1.0);
    EXPECT_DOUBLE_EQ(painted->alpha(), 1.0);

    undoStep();
    EXPECT_EQ(children(), QStringList({"A", "B"}));
    EXPECT_EQ(activeName(), "A");

    // Into a document with nothing selected: on top of the root.
    image->deselectLayers();
    // The first paste has been undone, but the source still holds its red layer, so the same
    // identifier can be pasted again. The source may only be cleaned up after this.
    image->pasteLayersWithIdentifiers({red->identifier()}, source);
    EXPECT_EQ(children(), QStringList({"A", "B", "Red"}));
    source->cleanup();
}

TEST_F(KivImage3DuplicateTest, ANewDocumentFromTheSelectionTakesItsLayersToTheTopLevel) {
    build({"A", "G{B,C}", "H{D}"});
    image->properties()->setInteger(300, "resolution");
    image->properties()->setInteger(25, "gridSpacing");
    // B leaves its group G behind, while the selected group H brings its child D along.
    selectOnly({"B", "H"});
    const auto made = image->duplicateSelectedLayersToNewImage();
    EXPECT_EQ(namesOf(made->rootLayers()->mergersArray()), QStringList({"B", "H"}));
    const auto h = std::dynamic_pointer_cast<KivGroupMerger>(made->rootLayers()->mergerAtIndex(1));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(namesOf(h->mergersArray()), QStringList({"D"}));
    // The nested child must point to the new document too, not just the top-level layers.
    EXPECT_EQ(h->mergerAtIndex(0)->image(), made);
    EXPECT_EQ(made->properties()->integerForKey("resolution"), 300);
    EXPECT_EQ(made->properties()->integerForKey("gridSpacing"), 25);
    EXPECT_EQ(made->undoManager()->undoCount(), 0u);
    // Registration has to be on when the document is handed over, or later edits in it would
    // record no steps.
    EXPECT_TRUE(made->undoManager()->isUndoRegistrationEnabled());
    made->cleanup();
}

TEST_F(KivImage3DuplicateTest, OneLayerDuplicatedWithASelectionKeepsOnlyTheSelectedPixels) {
    build({"A", "B"});
    const auto red = Color::colorWithRed(1, 0, 0, 1);
    const auto filledA = KivLayer3::initWithImage(image, CGSizeMake(64, 64), red);
    filledA->setNameQuiet("Red");
    // Index 2 is the top of the root, above A and B.
    image->rootLayers()->attachMerger(filledA, 2);
    selectSquare();
    ASSERT_TRUE(image->hasSelection());

    image->activateMerger(filledA);
    image->duplicateSelectedLayers();
    const auto copy = image->activeLayer();
    ASSERT_EQ(copy->name(), "Red copy");
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(15, 15))->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(5, 5))->alpha(), 0.0);
    // The square's right and bottom edges are exclusive: it starts at 10 and is 20 wide, so 29 is
    // the last column inside and 30 is already outside.
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(30, 20))->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(29, 29))->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(pixel(filledA, CGPointMake(5, 5))->alpha(), 1.0) << "the original keeps everything";

    // Two layers: every copy keeps all of its pixels.
    image->deselectLayers();
    filledA->select();
    layer("A")->select();
    image->duplicateSelectedLayers();
    // "Red copy" is taken by the first half of the test, hence the 2. The point (5, 5) lies
    // outside the square, so an opaque pixel there shows that the copy was not cut.
    EXPECT_DOUBLE_EQ(pixel(layer("Red copy 2"), CGPointMake(5, 5))->alpha(), 1.0);
}

// A copy of a layer that was moved lies where the layer lies and, moved on,
// takes its pixels with it: its tiles follow its own rectangle.
TEST_F(KivImage3DuplicateTest, ACopyOfAMovedLayerLiesAndMovesWithItsPixels) {
    struct Case {
        const char* name;
        bool nudge;  // a duplicating arrow press (one pixel right) instead of "Duplicate Layers"
    };
    for (const Case& c : {Case{"Duplicate Layers", false}, Case{"duplicating nudge", true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        build({"A"});
        const auto original = raster("A");
        // Opaque white with a red 10 × 10 block at (5, 5), then moved by (12, 4) as one step.
        std::vector<uint8_t> bytes(64 * 64 * 4, 255);
        for (int y = 5; y < 15; ++y)
            for (int x = 5; x < 15; ++x) {
                // Clearing green and blue turns white into red, and alpha stays 255. The first
                // block pixel, (5, 5), starts at byte (5 * 64 + 5) * 4 = 1300.
                const auto at = std::size_t((y * 64 + x) * 4);
                bytes[at + 1] = bytes[at + 2] = 0;
            }
        original->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                                  CGSizeMake(64, 64), 64 * 4, 4, CGPointMake(0, 0));
        // The bytes went straight into the buffer, so the content bounds have to be worked out
        // again before anything relies on them.
        original->invalidateContentBounds();
        image->activateMerger(original);
        original->startMoving();
        image->changeMergersOriginsWithDelta(CGPointMake(12, 4), false);
        original->endMoving();
        ASSERT_TRUE(CGPointEqualToPoint(original->origin(), CGPointMake(12, 4)));

        if (c.nudge) {
            original->startMoving();
            // Passing true makes the move duplicate first: the copy takes the one pixel step and
            // becomes the active layer, while the original stays at (12, 4).
            image->changeMergersOriginsWithDelta(CGPointMake(1, 0), true);
        } else {
            image->duplicateSelectedLayers();
        }
        const auto copy = std::dynamic_pointer_cast<KivLoadContentMerger>(image->activeLayer());
        ASSERT_TRUE(copy);
        ASSERT_NE(copy, std::static_pointer_cast<KivLoadContentMerger>(original));
        // The nudge began on the original, but the copy is what moved, so the move is ended on the
        // copy.
        if (c.nudge) copy->endMoving();
        const double dx = c.nudge ? 1 : 0;
        EXPECT_TRUE(CGPointEqualToPoint(original->origin(), CGPointMake(12, 4)));
        // A new layer's rectangle is fitted to its content united with the document,
        // so the copy's corner reads (0, 0) where the moved original's still reads
        // (12, 4); the pixels lie where the anchor puts them, and fitted the two agree.
        const CGPoint anchor = original->offsetToDocumentTopLeftCornerInDocumentSpace();
        EXPECT_TRUE(CGPointEqualToPoint(copy->offsetToDocumentTopLeftCornerInDocumentSpace(),
                                        CGPointMake(anchor.x + dx, anchor.y)));
        original->updateSizeIfNecessary();
        EXPECT_TRUE(
            CGRectEqualToRect(copy->rectInDocumentSpace(), CGRectOffset(original->rectInDocumentSpace(), dx, 0)));
        EXPECT_TRUE(CGRectEqualToRect(copy->contentBoundsInDocumentSpace(),
                                      CGRectOffset(original->contentBoundsInDocumentSpace(), dx, 0)));
        const CGRect shown = CGRectMake(0, 0, 64, 64);
        // Both windows are 64 × 64 and the copy's is shifted by dx, so equal bytes mean equal
        // pixels relative to each layer's position.
        EXPECT_EQ(pixels(*copy, CGRectOffset(shown, dx, 0)), pixels(*original, shown));

        // Moved on, the copy's pixels go with it.
        copy->startMoving();
        // Only the copy is selected by now, so the original stays put and can serve as the
        // reference.
        image->changeMergersOriginsWithDelta(CGPointMake(3, 2), false);
        copy->endMoving();
        EXPECT_EQ(pixels(*copy, CGRectOffset(shown, dx + 3, 2)), pixels(*original, shown));
        EXPECT_TRUE(CGRectEqualToRect(copy->contentBoundsInDocumentSpace(),
                                      CGRectOffset(original->contentBoundsInDocumentSpace(), dx + 3, 2)));
        // The block's corner goes from (5, 5) to (17, 9) with the first move, and then to (20,
        // 11), or (21, 11) after a nudge. Green is 0 in the block and full in the white around it.
        EXPECT_EQ(pixel(copy, CGPointMake(17 + dx + 3, 9 + 2))->green(), 0.0) << "the block's corner";
        TearDown();
    }
}

TEST_F(KivImage3DuplicateTest, CroppingToTheSelectionClearsEverySelectedRasterLayerOutsideIt) {
    build({"A", "G{B}", "C"});
    const auto red = Color::colorWithRed(1, 0, 0, 1);
    for (const char* name : {"A", "B", "C"}) {
        const auto filled = KivLayer3::initWithImage(image, CGSizeMake(64, 64), red);
        filled->setNameQuiet(QString(name) + " red");
        // Each red layer joins the group of the layer it is named after, so "B red" ends up inside
        // G.
        layer(name)->groupMerger()->addMerger(filled, layer(name));
    }
    // "B red" is not selected itself. It can only be cropped by way of its group.
    selectOnly({"A red", "G"});
    EXPECT_FALSE(image->canCropSelectedLayersToSelection()) << "no selection";
    selectSquare();
    ASSERT_TRUE(image->canCropSelectedLayersToSelection());
    image->cropSelectedLayersToSelection();
    // Two layers are cropped, yet a single undo has to restore both.
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Crop Layer");
    for (const char* name : {"A red", "B red"}) {
        EXPECT_DOUBLE_EQ(pixel(layer(name), CGPointMake(5, 5))->alpha(), 0.0) << name;
        EXPECT_DOUBLE_EQ(pixel(layer(name), CGPointMake(15, 15))->alpha(), 1.0) << name;
    }
    EXPECT_DOUBLE_EQ(pixel(layer("C red"), CGPointMake(5, 5))->alpha(), 1.0) << "not selected";
    // Every raster layer of the selected group was cropped and stays selected.
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A red", "B", "B red"}));
    undoStep();
    for (const char* name : {"A red", "B red"})
        EXPECT_DOUBLE_EQ(pixel(layer(name), CGPointMake(5, 5))->alpha(), 1.0) << name;
}

}  // namespace
