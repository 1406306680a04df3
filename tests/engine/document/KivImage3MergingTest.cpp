/*
 * The merge tests run the merge commands on small painted trees and hold the result against
 * snapshots taken before. A snapshot consists of the composite picture, the tree written as text,
 * and the properties and pixels of the layers by identifier. The usual course is to build and
 * select, take the snapshots, run the command, compare, and in some tests undo and compare again.
 * Further tests cover when a merge is offered or refused, how masks merge, and what happens beyond
 * the canvas.
 */
#include "CompositeTestFixtures.h"

#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "tests/support/ImageComparison.h"

#include <QStringList>

#include <functional>
#include <map>

namespace {

// The active image source and the undo details are shared state outside the image, so SetUp puts
// them in place and TearDown clears them. The tests rely on this when they activate layers and
// undo steps.
class KivImage3MergingTest : public CompositeTest {
protected:
    // The literal 40s in the tests below, in the painted rectangles, the pixel loops and the
    // comparisons, all depend on this canvas size.
    KivImage3MergingTest() : CompositeTest(CGSizeMake(40, 40)) {}

    void SetUp() override {
        CompositeTest::SetUp();
        resetUndoDetailsState();
        // Zero does not switch undo off: the tests still count steps and take them back.
        image->undoManager()->setLevelsOfUndo(0);
        // The lambda holds the fixture's this pointer, so TearDown has to reset the source before
        // the fixture goes away.
        KivActiveImage::setSource([this]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    }
    void TearDown() override {
        KivActiveImage::reset();
        resetUndoDetailsState();
        CompositeTest::TearDown();
    }

    void selectOnly(const QStringList& names) {
        image->deselectLayers();
        for (const QString& name : names) layer(name)->select();
    }

    // The full-size composite, tightly packed RGBA.
    std::vector<uint8_t> composite() {
        // If no storage comes back the result is an empty vector. Otherwise the pixels are copied
        // out before the storage is cleaned up, so the caller owns plain bytes that later edits of
        // the image cannot change.
        const auto storage = image->exportStorageWithAttachedCGImage(false);
        if (!storage) return {};
        auto pixels = pixelsOf(*storage);
        storage->cleanup();
        return pixels;
    }
    // Every layer's properties and pixels by identifier.
    struct LayerState {
        QVariantMap properties;
        std::vector<uint8_t> pixels;
    };
    // Keyed by identifier instead of name, so a layer can be found again after a merge or an undo
    // has rearranged the tree.
    std::map<QString, LayerState> layerStates() {
        std::map<QString, LayerState> states;
        for (const auto& merger : image->allMergers()) {
            LayerState state{merger->properties()->dictionaryValue(), {}};
            // Groups are recorded with properties and no pixels, as the cast succeeds for raster
            // layers only. Pixels are read from the canvas rectangle, so content beyond it is not
            // part of the state.
            if (const auto raster = std::dynamic_pointer_cast<KivLayer3>(merger)) {
                const auto copy = raster->getContentRAMStorageInRect(CGRectMake(0, 0, 40, 40));
                state.pixels = pixelsOf(*copy);
                copy->cleanup();
            }
            states[merger->identifier()] = state;
        }
        return states;
    }
    std::string treeText() const { return treeTextOf(image->rootLayers()->mergersArray()).join(' ').toStdString(); }
    // Calls itself for groups, so nesting shows in the text: a group G holding Under and Inner
    // becomes "G{Under,Inner}", and an empty one "G{}". Names inside a group are joined with
    // commas and those at the root with spaces, bottom layer first, so a change of order or parent
    // changes the text.
    static QStringList treeTextOf(const KivImage3::MergerList& mergers) {
        QStringList out;
        for (const auto& merger : mergers) {
            QString text = merger->name();
            if (const auto inner = std::dynamic_pointer_cast<KivGroupMerger>(merger))
                text += "{" + treeTextOf(inner->mergersArray()).join(',') + "}";
            out << text;
        }
        return out;
    }
    // The undo needs its two companions: startUndo() comes before it and
    // finishToUndoOrRedoWithImage() after it, with the image passed in. Calling undo() alone would
    // leave those parts out.
    void undoStep() {
        UndoManager& undo = *image->undoManager();
        startUndo(undo);
        undo.undo();
        finishToUndoOrRedoWithImage(undo, image);
    }
};

// Every merge shows the same picture as before it, leaves the layers it does
// not touch exactly as they were, and is one step that undo takes back whole.
TEST_F(KivImage3MergingTest, EveryMergeKeepsThePictureAndUndoesInOneStep) {
    // One row per merge: the title serves as undo title and trace label, after is the expected
    // tree text, and deleted lists the names that must be gone afterwards.
    struct Case {
        const char* title;
        QStringList selected;  // the active layer when one
        void (KivImage3::*command)();
        QStringList after;
        QStringList deleted;
    };
    // The 8 in the new name is the seven raster layers of the tree plus one; the group is not
    // counted. Merge Visible removes G but keeps its hidden layer Veiled, which moves out to the
    // root. Merge All and Merge Group delete the hidden layers in their reach along with the
    // visible ones.
    const Case cases[] = {
        {"Merge Down", {"Mid"}, &KivImage3::mergeDown, {"Layer Merged 8", "Hidden", "G{Under,Inner,Veiled}", "Top"},
         {"Mid", "Base"}},
        {"Merge Selected", {"Base", "Mid", "Hidden"}, &KivImage3::mergeSelected,
         {"Layer Merged 8", "G{Under,Inner,Veiled}", "Top"}, {"Base", "Mid", "Hidden"}},
        {"Merge Visible", {"Top"}, &KivImage3::mergeVisible, {"Hidden", "Veiled", "Layer Merged 8"},
         {"Base", "Mid", "Under", "Inner", "G", "Top"}},
        {"Merge All", {"Top"}, &KivImage3::mergeAll, {"Layer Merged 8"},
         {"Base", "Mid", "Hidden", "Under", "Inner", "Veiled", "G", "Top"}},
        {"Merge Group", {"G"}, &KivImage3::mergeGroup, {"Base", "Mid", "Hidden", "Layer Merged 8", "Top"},
         {"G", "Under", "Inner", "Veiled"}},
        // Inside a group the result stays in it; the group's own opacity acts once.
        {"Merge Down", {"Inner"}, &KivImage3::mergeDown,
         {"Base", "Mid", "Hidden", "G{Layer Merged 8,Veiled}", "Top"}, {"Inner", "Under"}},
    };
    // Each row builds the whole tree again and removes it at the end, so no row depends on what an
    // earlier merge left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto base = painted("Base", CGRectMake(0, 0, 30, 40), Color::colorWithRed(0.9, 0.6, 0.2, 1));
        const auto mid = painted("Mid", CGRectMake(10, 0, 30, 20), Color::colorWithRed(0.1, 0.4, 0.8, 0.8));
        const auto hidden = painted("Hidden", CGRectMake(0, 0, 40, 40), Color::colorWithRed(0, 1, 0, 1));
        const auto inner = painted("Inner", CGRectMake(5, 5, 20, 30), Color::colorWithRed(1, 0, 0, 1));
        const auto veiled = painted("Veiled", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 1, 1));
        const auto under = painted("Under", CGRectMake(0, 20, 40, 20), Color::colorWithRed(0.3, 0.3, 0.9, 0.9));
        // The list runs from bottom to top, so Inner lies above Under although it was painted
        // first. The row that merges Inner down depends on this.
        const auto g = group("G", {under, inner, veiled});
        const auto top = painted("Top", CGRectMake(15, 15, 25, 25), Color::colorWithRed(0.2, 0.9, 0.5, 0.6));
        addToRoot({base, mid, hidden, g, top});
        // Hidden and Veiled are opaque and cover the whole canvas, so a merge that wrongly drew
        // one of them would change the picture plainly.
        hidden->properties()->setBool(false, QStringLiteral("enabled"));
        veiled->properties()->setBool(false, QStringLiteral("enabled"));
        // Opacity and blending differ from the defaults in several places, so a merge that ignored
        // them would fail the comparison. Mid, for example, has alpha 0.8 and opacity 0.7, which
        // gives a coverage of 0.56.
        mid->properties()->setFloat(0.7f, QStringLiteral("opacity"));
        setBlending(*top, KivBlendingMultiply);
        g->properties()->setFloat(0.5f, QStringLiteral("opacity"));
        setBlending(*inner, KivBlendingMultiply);
        image->deselectLayers();
        // A single layer goes through activateMerger() and several through selectOnly(), since
        // more than one selected layer means there is no active one.
        if (c.selected.size() == 1)
            image->activateMerger(layer(c.selected.front()));
        else
            selectOnly(c.selected);

        const auto before = composite();
        const auto statesBefore = layerStates();
        const std::string treeBefore = treeText();
        // Read after the set-up, so steps that building the tree may have recorded do not count
        // against the merge.
        const std::size_t steps = image->undoManager()->undoCount();

        (image.get()->*c.command)();
        EXPECT_EQ(treeText(), c.after.join(' ').toStdString());
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        EXPECT_EQ(undoTitle(*image->undoManager()), c.title);
        const auto merged = layer("Layer Merged 8");
        ASSERT_NE(merged, nullptr);
        // The result must be a plain active layer: enabled, fully opaque and blended normally.
        // What the merged layers' opacity and blending did to the picture is now in its pixels, so
        // keeping those settings as well would apply them twice.
        EXPECT_EQ(image->activeLayer(), merged);
        EXPECT_TRUE(merged->isEnabled());
        EXPECT_FLOAT_EQ(merged->properties()->floatForKey(QStringLiteral("opacity")), 1.0f);
        EXPECT_EQ(merged->blending(), KivBlendingNormal);
        EXPECT_TRUE(testsupport::pixelBytesNear(composite(), before, 40, 40, 4, 1));
        const auto statesAfter = layerStates();
        // Goes through the layers from before the merge. One that is no longer in the image is
        // skipped, and one that is still there must not be on the deleted list and must have the
        // same properties. Pixels are compared after the undo only.
        for (const auto& [identifier, state] : statesBefore) {
            const auto it = statesAfter.find(identifier);
            const auto survivor = image->mergerWithIdentifier(identifier);
            if (!survivor) continue;
            EXPECT_FALSE(c.deleted.contains(survivor->name())) << survivor->name().toStdString();
            ASSERT_NE(it, statesAfter.end());
            EXPECT_EQ(it->second.properties, state.properties) << survivor->name().toStdString();
        }
        // The loop above cannot notice a wrong entry in the deleted list, so each listed name is
        // also looked up directly.
        for (const QString& name : c.deleted) EXPECT_EQ(layer(name), nullptr) << name.toStdString();

        undoStep();
        EXPECT_EQ(treeText(), treeBefore);
        EXPECT_EQ(layer("Layer Merged 8"), nullptr);
        const auto statesUndone = layerStates();
        // Equal sizes together with finding each old identifier mean that undo left no extra layer
        // behind.
        ASSERT_EQ(statesUndone.size(), statesBefore.size());
        for (const auto& [identifier, state] : statesBefore) {
            const auto it = statesUndone.find(identifier);
            ASSERT_NE(it, statesUndone.end());
            EXPECT_EQ(it->second.properties, state.properties);
            EXPECT_EQ(it->second.pixels, state.pixels);
        }
        // The last argument is 0 here, where the comparison after the merge passes 1: merging may
        // round, but undo has to give the exact picture back.
        EXPECT_TRUE(testsupport::pixelBytesNear(composite(), before, 40, 40, 4, 0));

        // const auto makes a copy of the root list, so deleting does not alter the list being
        // worked through. Leftover layers would make names such as "Base" ambiguous in the next
        // row and raise the number in "Layer Merged 8".
        const auto remaining = image->rootLayers()->mergersArray();
        image->deleteMergers(remaining, false);
    }
}

// Flatten lays the visible image over white, deletes the hidden layers too and
// leaves one opaque layer; merge all keeps the transparency.
TEST_F(KivImage3MergingTest, FlattenLaysTheImageOverWhiteAndDropsHiddenLayers) {
    const auto half = painted("Half", CGRectMake(0, 0, 20, 40), Color::colorWithRed(0, 0, 1, 0.5));
    // Opaque red over the whole canvas: if flatten drew the hidden layer, no pixel would match the
    // expected ones.
    const auto hidden = painted("Hidden", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 0, 1));
    addToRoot({half, hidden});
    hidden->properties()->setBool(false, QStringLiteral("enabled"));
    image->activateMerger(half);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Half transparent blue over white keeps blue at 255 and brings red and green to 255 *
            // 0.5 = 127.5, so 128. Columns 20 to 39 have no paint and become plain white. Alpha is
            // 255 on both sides.
            if (x < 20)
                expected.insert(expected.end(), {128, 128, 255, 255});
            else
                expected.insert(expected.end(), {255, 255, 255, 255});
        }
    image->mergeFlatten();
    EXPECT_EQ(treeText(), QStringList({"Layer Merged 3"}).join(' ').toStdString());
    EXPECT_EQ(undoTitle(*image->undoManager()), "Flatten Image");
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(), expected, 40, 40, 4, 1));
}

// With nothing visible there is nothing to merge: merge all and flatten are
// refused instead of deleting every layer.
TEST_F(KivImage3MergingTest, NothingVisibleRefusesMergeAllAndFlatten) {
    const auto a = painted("A", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 0, 1));
    const auto b = painted("B", CGRectMake(0, 0, 40, 40), Color::colorWithRed(0, 1, 0, 1));
    addToRoot({a, b});
    image->activateMerger(b);
    // Both commands are offered while the layers are visible, which ties the later refusal to
    // hiding them and not to something else in the set-up.
    EXPECT_TRUE(image->canMergeAll());
    EXPECT_TRUE(image->canMergeFlatten());
    a->properties()->setBool(false, QStringLiteral("enabled"));
    b->properties()->setBool(false, QStringLiteral("enabled"));
    EXPECT_FALSE(image->canMergeAll());
    EXPECT_FALSE(image->canMergeFlatten());
    const std::size_t steps = image->undoManager()->undoCount();
    // The commands are called although they are not offered, so the refusal must sit in the
    // commands themselves and not just in the tests a menu would ask. Neither the tree nor the
    // undo count may change.
    image->mergeAll();
    image->mergeFlatten();
    EXPECT_EQ(treeText(), QStringList({"A", "B"}).join(' ').toStdString());
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
}

// The layers cover the whole canvas, so the answers turn on position, kind, visibility and
// selection, not on where the paint lies.
TEST_F(KivImage3MergingTest, TheMergesAreOfferedAsTheirTestsSay) {
    const auto a = painted("A", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 0, 1));
    const auto b = painted("B", CGRectMake(0, 0, 40, 40), Color::colorWithRed(0, 1, 0, 1));
    const auto m = painted("M", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 1, 1, 1));
    const auto c = painted("C", CGRectMake(0, 0, 40, 40), Color::colorWithRed(0, 0, 1, 1));
    const auto inner = painted("Inner", CGRectMake(0, 0, 40, 40), Color::colorWithRed(0, 0, 1, 1));
    const auto g = group("G", {inner});
    addToRoot({a, b, m, c, g});
    // The value 2 makes a layer a mask; isMask() confirms it for layers set this way in the tests
    // below.
    m->properties()->setInteger(2, QStringLiteral("masking"));
    struct Case {
        QStringList selected;
        bool down, selectedMerge, visible, group;
    };
    // Merge Visible goes with having one active layer, so it is refused for two selected layers
    // and for none. Merge Selected is the reverse case and needs several. M and C differ in
    // direction: M may go down onto the plain B, but C may not go down onto M.
    const Case cases[] = {
        {{"A"}, false, false, true, false},     // the bottom of its group
        {{"B"}, true, false, true, false},
        {{"M"}, true, false, true, false},      // a mask merges down onto its base
        {{"C"}, false, false, true, false},     // a plain layer never onto a mask
        {{"Inner"}, false, false, true, false}, // the bottom of the group
        {{"G"}, false, false, true, true},      // a group merges as a group
        {{"A", "B"}, false, true, false, false},
        {{}, false, false, false, false},
    };
    for (const Case& t : cases) {
        image->deselectLayers();
        if (t.selected.size() == 1)
            image->activateMerger(layer(t.selected.front()));
        else
            selectOnly(t.selected);
        const std::string label = t.selected.join(',').toStdString();
        EXPECT_EQ(image->canMergeDown(), t.down) << label;
        EXPECT_EQ(image->canMergeSelected(), t.selectedMerge) << label;
        EXPECT_EQ(image->canMergeVisible(), t.visible) << label;
        EXPECT_EQ(image->canMergeGroup(), t.group) << label;
    }
    // Hidden, neither merges down nor offers merge visible.
    image->activateMerger(b);
    // B passed both tests in the table, so hiding it is the one difference. A is still visible
    // here, and yet Merge Visible is refused because the active layer itself is hidden.
    b->properties()->setBool(false, QStringLiteral("enabled"));
    EXPECT_FALSE(image->canMergeDown());
    EXPECT_FALSE(image->canMergeVisible());
    selectOnly({"A", "B"});
    // B is still hidden from the step before, so hiding A leaves no visible layer in the
    // selection.
    a->properties()->setBool(false, QStringLiteral("enabled"));
    EXPECT_FALSE(image->canMergeSelected()) << "every selected layer hidden";
}

// A mask merged down onto its base gives the masked base, with the base's
// own opacity carried over; masks merged among themselves stay a mask.
TEST_F(KivImage3MergingTest, MasksMergeOntoTheirBaseOrIntoOneMask) {
    // The mask covers the left half, so the picture is red at half strength for x below 20 and
    // empty from there on.
    const auto base = painted("Base", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 0, 1));
    const auto mask = painted("Mask", CGRectMake(0, 0, 20, 40), Color::colorWithRed(1, 1, 1, 1));
    addToRoot({base, mask});
    mask->properties()->setInteger(2, QStringLiteral("masking"));
    base->properties()->setFloat(0.5f, QStringLiteral("opacity"));
    image->activateMerger(mask);
    const auto before = composite();
    image->mergeDown();
    EXPECT_EQ(treeText(), QStringList({"Layer Merged 3"}).join(' ').toStdString());
    const auto merged = layer("Layer Merged 3");
    ASSERT_NE(merged, nullptr);
    // Unlike the merges of plain layers above, where the result has opacity 1, the base's 0.5
    // stays a property here. The matching picture below shows that it is not also worked into the
    // pixels, which would give 0.25.
    EXPECT_FLOAT_EQ(merged->properties()->floatForKey(QStringLiteral("opacity")), 0.5f);
    EXPECT_FALSE(merged->isMaskOrClippingMask());
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(), before, 40, 40, 4, 1));
    undoStep();
    EXPECT_FLOAT_EQ(base->properties()->floatForKey(QStringLiteral("opacity")), 0.5f);
    EXPECT_TRUE(mask->isMask());

    const auto second = painted("Second", CGRectMake(20, 0, 20, 40), Color::colorWithRed(1, 1, 1, 1));
    // Index 2 puts the new layer on top of Base and Mask, so the two masks lie next to each other
    // over the same base.
    image->addMerger(second, image->rootLayers(), 2);
    image->deselectLayers();
    second->properties()->setInteger(2, QStringLiteral("masking"));
    selectOnly({"Mask", "Second"});
    // Taken with both masks in force. They cover the left and the right half, so the single mask
    // that replaces them has to cover the whole canvas.
    const auto twoMasks = composite();
    image->mergeSelected();
    // Three raster layers were in the image before this merge, so the number is 4. Base is not
    // selected and remains as it was.
    EXPECT_EQ(treeText(), QStringList({"Base", "Layer Merged 4"}).join(' ').toStdString());
    const auto masks = layer("Layer Merged 4");
    ASSERT_NE(masks, nullptr);
    EXPECT_TRUE(masks->isMask());
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(), twoMasks, 40, 40, 4, 1));
}

// What lies beyond the canvas stays in the merged layer.
TEST_F(KivImage3MergingTest, AMergedLayerKeepsWhatLiesBeyondTheCanvas) {
    // From -8 to 48 on both axes, the layer reaches 8 pixels past each edge of the 40 pixel
    // canvas.
    const auto wide = KivLayer3::initWithImage(image, CGRectMake(-8, -8, 56, 56), Color::colorWithRed(1, 0, 0, 1), 5);
    wide->setNameQuiet("Wide");
    const auto small = painted("Small", CGRectMake(0, 0, 10, 10), Color::colorWithRed(0, 0, 1, 1));
    addToRoot({wide, small});
    image->activateMerger(small);
    image->mergeDown();
    const auto merged = std::dynamic_pointer_cast<KivLayer3>(layer("Layer Merged 3"));
    ASSERT_NE(merged, nullptr);
    // Asks for containing and not for equality, so the merged layer may be larger than the content
    // it has to hold.
    EXPECT_TRUE(CGRectContainsRect(merged->rectInDocumentSpace(), CGRectMake(-8, -8, 56, 56)));
    // The rectangle starts at -8, so the first pixel read belongs to the document point (-8, -8).
    // The loops below run over the same document coordinates to stay in step with it.
    const auto content = merged->getContentRAMStorageInRect(CGRectMake(-8, -8, 56, 56));
    ASSERT_NE(content, nullptr);
    const auto pixels = pixelsOf(*content);
    content->cleanup();
    std::vector<uint8_t> expected;
    for (int y = -8; y < 48; ++y)
        for (int x = -8; x < 48; ++x) {
            // Blue lies in the 10 by 10 corner of the canvas. The rest is red, including the
            // margin beyond the canvas, which would be missing if the merge had clipped to the
            // canvas.
            if (x >= 0 && x < 10 && y >= 0 && y < 10)
                expected.insert(expected.end(), {0, 0, 255, 255});
            else
                expected.insert(expected.end(), {255, 0, 0, 255});
        }
    EXPECT_TRUE(testsupport::pixelBytesNear(pixels, expected, 56, 56, 4, 1));
}

// The masks over a layer render on their own as plain layers, the hidden
// ones left out unless every one is hidden; their masking comes back.
TEST_F(KivImage3MergingTest, TheMasksOverALayerRenderTogether) {
    const auto base = painted("Base", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 0, 1));
    const auto left = painted("Left", CGRectMake(0, 0, 20, 40), Color::colorWithRed(1, 1, 1, 1));
    // Reaching beyond the canvas, so that its bounds tell whether it counts.
    const auto right = KivLayer3::initWithImage(image, CGRectMake(20, 0, 30, 40), Color::colorWithRed(1, 1, 1, 1), 5);
    right->setNameQuiet("Right");
    addToRoot({base, left, right});
    image->deselectLayers();
    left->properties()->setInteger(2, QStringLiteral("masking"));
    right->properties()->setInteger(2, QStringLiteral("masking"));
    right->properties()->setBool(false, QStringLiteral("enabled"));
    struct Case {
        bool leftEnabled;
        bool allDisabled;
    };
    // The render covers the canvas and every listed mask, shown or not.
    const CGRect covered = CGRectMake(0, 0, 50, 40);
    // Right stays disabled in both passes. First Left is enabled and counts alone; then both are
    // hidden, and both count as if they were shown.
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        left->properties()->setBool(c.leftEnabled, QStringLiteral("enabled"));
        const std::size_t steps = image->undoManager()->undoCount();
        // With Left enabled the bounds are its own, 0 to 20 across. With both hidden they are the
        // union, 0 to 50.
        const CGRect expectedBounds = c.allDisabled ? CGRectUnion(left->contentBoundsInDocumentSpace(),
                                                                  right->contentBoundsInDocumentSpace())
                                                    : left->contentBoundsInDocumentSpace();
        // Starts with the opposite of the expected answer, so the check fails if the call does not
        // write the flag.
        bool allDisabled = !c.allDisabled;
        EXPECT_TRUE(CGRectEqualToRect(image->mergedBoundsForMasksForMerger(base, &allDisabled), expectedBounds));
        EXPECT_EQ(allDisabled, c.allDisabled);
        // Starts as the null rectangle, so a render that does not report its area cannot match.
        CGRect rendered = CGRectNull;
        const auto storage = image->mergedRamStorageForMasksForMerger(base, &allDisabled, &rendered);
        ASSERT_NE(storage, nullptr);
        EXPECT_TRUE(CGRectEqualToRect(rendered, covered));
        auto pixels = pixelsOf(*storage);
        storage->cleanup();
        // The left half is white; the right only when every mask was hidden.
        const int width = int(covered.size.width);
        std::vector<uint8_t> expected;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < width; ++x) {
                // The same value serves for colour and alpha: a shown mask is opaque white, and
                // the area of a mask left out is fully transparent, not black.
                const uint8_t v = x < 20 || c.allDisabled ? 255 : 0;
                expected.insert(expected.end(), {v, v, v, v});
            }
        // The colour of a fully transparent pixel cannot be seen and may be anything, so it is set
        // to zero before comparing. The condition k + 3 < size also copes with an empty vector,
        // where subtracting from the size would wrap around.
        for (std::size_t k = 0; k + 3 < pixels.size(); k += 4)
            if (pixels[k + 3] == 0) std::fill_n(pixels.begin() + std::ptrdiff_t(k), 3, 0);
        EXPECT_TRUE(testsupport::pixelBytesNear(pixels, expected, width, 40, 4, 1));
        // To draw the masks as plain layers, the render has to treat them differently for a
        // moment. Masking and enabled flags must read as before afterwards, and the undo count
        // must not show that anything happened.
        EXPECT_TRUE(left->isMask());
        EXPECT_TRUE(right->isMask());
        EXPECT_FALSE(right->isEnabled());
        EXPECT_EQ(left->isEnabled(), c.leftEnabled);
        EXPECT_TRUE(base->isEnabled());
        EXPECT_EQ(image->undoManager()->undoCount(), steps);
    }
}

}  // namespace
