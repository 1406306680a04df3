#include "LayerTreeFixtures.h"

#include "engine/document/KivSelectable.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"

using layertreefixtures::LayerTreeTest;
using layertreefixtures::namesOf;

namespace {

class KivImage3DuplicateTest : public LayerTreeTest {
protected:
    // The square (10, 10)-(30, 30) selected, recording no step.
    void selectSquare() {
        image->undoManager()->disableUndoRegistration();
        image->selectable()->selectRectangle(CGRectMake(10, 10, 20, 20));
        image->undoManager()->enableUndoRegistration();
    }

    // The colour of the layer's pixel at the document point.
    static std::optional<Color> pixel(const std::shared_ptr<KivMerger>& merger, CGPoint point) {
        const auto raster = std::dynamic_pointer_cast<KivLoadContentMerger>(merger);
        if (!raster) return std::nullopt;
        const auto storage = raster->getContentRAMStorageInRect(CGRectMake(point.x, point.y, 1, 1));
        if (!storage) return std::nullopt;
        auto color = storage->colorAtLocation(CGPointMake(0, 0));
        storage->cleanup();
        return color;
    }
};

TEST_F(KivImage3DuplicateTest, CopyNamesAreUniqueAmongTheTopLevelLayers) {
    struct Case {
        QStringList tree;
        const char* duplicated;
        const char* name;
    };
    const Case cases[] = {
        {{"Sky"}, "Sky", "Sky copy"},
        {{"Sky", "Sky copy"}, "Sky copy", "Sky copy 2"},
        {{"Sky", "Sky copy"}, "Sky", "Sky copy 2"},
        {{"Sky", "Sky copy", "Sky copy 2"}, "Sky copy 2", "Sky copy 3"},
        {{"G{X,X copy}"}, "X", "X copy"},  // names inside groups are not compared
    };
    for (const Case& c : cases) {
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
        EXPECT_EQ(copy->indexInGroup(), layer(c.duplicated)->indexInGroup() + 1) << c.duplicated;
        EXPECT_EQ(undoTitle(*image->undoManager()), "Duplicate Layers");
        TearDown();
    }
}

TEST_F(KivImage3DuplicateTest, DuplicatingSeveralLayersSelectsEveryCopyAndCopiesAGroupOnce) {
    build({"A", "G{B,C}", "D"});
    selectOnly({"A", "B", "G"});
    image->duplicateSelectedLayers();
    // The copies land above the last selected layer (G), in order; B travels inside G's copy.
    EXPECT_EQ(children(), QStringList({"A", "G", "A copy", "G copy", "D"}));
    EXPECT_EQ(children("G copy"), QStringList({"B", "C"}));
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A copy", "G copy"}));
    EXPECT_EQ(image->activeLayer(), nullptr);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);

    const auto copy = layer("A copy");
    undoStep();
    EXPECT_EQ(children(), QStringList({"A", "G", "D"}));
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A", "B", "G"}));
    redoStep();
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(2), copy) << "redo puts the same copies back";
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A copy", "G copy"}));
}

TEST_F(KivImage3DuplicateTest, DuplicatingOrDeletingNothingRecordsNothing) {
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
    image->pasteLayersWithIdentifiers({red->identifier(), "unknown", sourceGroup->identifier()}, source);
    EXPECT_EQ(children(), QStringList({"A", "Red", "Folder", "B"}));
    EXPECT_NE(layer("Red")->identifier(), red->identifier());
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
    image->pasteLayersWithIdentifiers({red->identifier()}, source);
    EXPECT_EQ(children(), QStringList({"A", "B", "Red"}));
    source->cleanup();
}

TEST_F(KivImage3DuplicateTest, ANewDocumentFromTheSelectionTakesItsLayersToTheTopLevel) {
    build({"A", "G{B,C}", "H{D}"});
    image->properties()->setInteger(300, "resolution");
    image->properties()->setInteger(25, "gridSpacing");
    selectOnly({"B", "H"});
    const auto made = image->duplicateSelectedLayersToNewImage();
    EXPECT_EQ(namesOf(made->rootLayers()->mergersArray()), QStringList({"B", "H"}));
    const auto h = std::dynamic_pointer_cast<KivGroupMerger>(made->rootLayers()->mergerAtIndex(1));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(namesOf(h->mergersArray()), QStringList({"D"}));
    EXPECT_EQ(h->mergerAtIndex(0)->image(), made);
    EXPECT_EQ(made->properties()->integerForKey("resolution"), 300);
    EXPECT_EQ(made->properties()->integerForKey("gridSpacing"), 25);
    EXPECT_EQ(made->undoManager()->undoCount(), 0u);
    EXPECT_TRUE(made->undoManager()->isUndoRegistrationEnabled());
    made->cleanup();
}

TEST_F(KivImage3DuplicateTest, OneLayerDuplicatedWithASelectionKeepsOnlyTheSelectedPixels) {
    build({"A", "B"});
    const auto red = Color::colorWithRed(1, 0, 0, 1);
    const auto filledA = KivLayer3::initWithImage(image, CGSizeMake(64, 64), red);
    filledA->setNameQuiet("Red");
    image->rootLayers()->attachMerger(filledA, 2);
    selectSquare();
    ASSERT_TRUE(image->hasSelection());

    image->activateMerger(filledA);
    image->duplicateSelectedLayers();
    const auto copy = image->activeLayer();
    ASSERT_EQ(copy->name(), "Red copy");
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(15, 15))->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(5, 5))->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(30, 20))->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(pixel(copy, CGPointMake(29, 29))->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(pixel(filledA, CGPointMake(5, 5))->alpha(), 1.0) << "the original keeps everything";

    // Two layers: every copy keeps all of its pixels.
    image->deselectLayers();
    filledA->select();
    layer("A")->select();
    image->duplicateSelectedLayers();
    EXPECT_DOUBLE_EQ(pixel(layer("Red copy 2"), CGPointMake(5, 5))->alpha(), 1.0);
}

TEST_F(KivImage3DuplicateTest, CroppingToTheSelectionClearsEverySelectedRasterLayerOutsideIt) {
    build({"A", "G{B}", "C"});
    const auto red = Color::colorWithRed(1, 0, 0, 1);
    for (const char* name : {"A", "B", "C"}) {
        const auto filled = KivLayer3::initWithImage(image, CGSizeMake(64, 64), red);
        filled->setNameQuiet(QString(name) + " red");
        layer(name)->groupMerger()->addMerger(filled, layer(name));
    }
    selectOnly({"A red", "G"});
    EXPECT_FALSE(image->canCropSelectedLayersToSelection()) << "no selection";
    selectSquare();
    ASSERT_TRUE(image->canCropSelectedLayersToSelection());
    image->cropSelectedLayersToSelection();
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
