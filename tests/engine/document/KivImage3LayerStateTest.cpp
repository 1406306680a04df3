/*
 * Exercises the commands that change a tree of layers and the undo steps they leave: grouping,
 * showing and hiding, locking, moving, resizing, and property changes over a selection. A test
 * builds a tree from short text, selects layers by name, runs a command, then compares the tree,
 * the values and the step count with those from before. Much of it is about folding: many events
 * of one drag, or one change spread over several layers, must come back with a single undo. Others
 * compare pointers, because undo has to return the same group object and not an equal one.
 */
#include "LayerTreeFixtures.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"

using layertreefixtures::LayerTreeTest;
using layertreefixtures::namesOf;

namespace {

class KivImage3LayerStateTest : public LayerTreeTest {
protected:
    // The tests read this after build() and compare differences, so the steps that the preparation
    // may leave do not matter.
    std::size_t steps() const { return image->undoManager()->undoCount(); }
    // Gives null for a merger of another class. The tests use the result at once, so they pass the
    // names of plain layers.
    std::shared_ptr<KivContentMerger> content(const QString& name) const {
        return std::dynamic_pointer_cast<KivContentMerger>(layer(name));
    }
    // The whole tree as text, groups with their children: "A G{B,C} D".
    QString tree(const std::shared_ptr<KivGroupMerger>& parent = nullptr) const {
        // A call without a parent starts at the root, and that also picks the separator: spaces at
        // the top, commas inside a group.
        const auto group = parent ? parent : std::static_pointer_cast<KivGroupMerger>(image->rootLayers());
        QStringList parts;
        for (const auto& merger : group->mergersArray()) {
            const auto inner = std::dynamic_pointer_cast<KivGroupMerger>(merger);
            // For "A G{B,C} D" the root call adds "A", calls itself on G and gets "B,C", wraps
            // that as "G{B,C}", then adds "D". An empty group comes out as "G{}".
            parts << (inner ? merger->name() + "{" + tree(inner) + "}" : merger->name());
        }
        return parts.join(parent ? "," : " ");
    }
    // Starts a drag of the selection as the move tool does.
    void beginMove() {
        // The starting origin is stored on the layers because the deltas sent later are totals
        // since the start of the drag, not increments. Mergers that are not KivContentMerger are
        // passed over.
        for (const auto& merger : image->layersToMove())
            if (const auto moving = std::dynamic_pointer_cast<KivContentMerger>(merger))
                moving->setInitialOriginBeforeMoving(moving->origin());
    }
};

TEST_F(KivImage3LayerStateTest, GroupingAndUngroupingAreOfferedByTheSelection) {
    build({"A", "G{B,C}", "D"});
    struct Case {
        QStringList selected;
        bool group, ungroup;
    };
    // A lone plain layer can be grouped, while a lone group can just be ungrouped. A group
    // selected together with a layer can be grouped again but not ungrouped.
    const Case cases[] = {
        {{}, false, false},
        {{"A"}, true, false},
        {{"G"}, false, true},
        {{"A", "D"}, true, false},
        {{"A", "G"}, true, false},
    };
    for (const Case& c : cases) {
        selectOnly(c.selected);
        EXPECT_EQ(image->canGroupLayers(), c.group) << c.selected.join(',').toStdString();
        EXPECT_EQ(image->canUngroupLayers(), c.ungroup) << c.selected.join(',').toStdString();
    }
}

// The children take the group's place and stay selected; undo and redo bring
// back the very same group with its settings and the tree exactly as it was.
TEST_F(KivImage3LayerStateTest, UngroupingIsOneStepThatUndoAndRedoRestoreExactly) {
    build({"A", "G{B,C}", "D"});
    const auto g = group("G");
    // Set before the step count is read, so it does not count as part of the ungrouping. It serves
    // as the setting that the undo must bring back with the group.
    g->properties()->setFloat(0.5f, "opacity");
    selectOnly({"G"});
    const std::size_t before = steps();
    image->ungroupLayers();
    EXPECT_EQ(tree(), "A B C D");
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"B", "C"}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Ungroup Layers");
    undoStep();
    EXPECT_EQ(tree(), "A G{B,C} D");
    // Compares pointers: the undo puts back the object that was taken out, so references held
    // elsewhere stay valid.
    EXPECT_EQ(group("G"), g);
    EXPECT_FLOAT_EQ(g->properties()->floatForKey("opacity"), 0.5f);
    redoStep();
    EXPECT_EQ(tree(), "A B C D");
}

TEST_F(KivImage3LayerStateTest, GroupThenUngroupUndoneAndRedoneKeepsTheTree) {
    build({"A", "B", "C", "D"});
    selectOnly({"B", "C"});
    const auto made = image->groupLayers();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(tree(), "A Group of Layers{B,C} D");
    // Nothing is selected in between, so this works on the group that groupLayers() left selected.
    image->ungroupLayers();
    EXPECT_EQ(tree(), "A B C D");
    undoStep();
    EXPECT_EQ(tree(), "A Group of Layers{B,C} D");
    undoStep();
    EXPECT_EQ(tree(), "A B C D");
    redoStep();
    EXPECT_EQ(tree(), "A Group of Layers{B,C} D");
    // The redo of the grouping reuses the first group. The second redo depends on that, since the
    // ungrouping was recorded for that very object.
    EXPECT_EQ(group("Group of Layers"), made);
    redoStep();
    EXPECT_EQ(tree(), "A B C D");
}

TEST_F(KivImage3LayerStateTest, ShowingAndHidingFollowTheSelectedLayersFlags) {
    build({"A", "B"});
    selectOnly({"A", "B"});
    // One hidden layer in the selection is enough to offer showing, and one shown layer is enough
    // to offer hiding, so a mixed selection offers both. The lock tests below work the other way
    // round.
    EXPECT_FALSE(image->canEnableLayers());
    EXPECT_TRUE(image->canDisableLayers());
    image->disableSelectedLayers();
    EXPECT_FALSE(layer("A")->isEnabled());
    EXPECT_FALSE(layer("B")->isEnabled());
    EXPECT_TRUE(image->canEnableLayers());
    EXPECT_FALSE(image->canDisableLayers());
    // Both layers are selected, yet B has to stay hidden for the next check to hold: "enabled" set
    // on one layer does not spread over the selection as "opacity" does.
    layer("A")->properties()->setBool(true, "enabled");
    EXPECT_TRUE(image->canEnableLayers());
    EXPECT_TRUE(image->canDisableLayers());
    image->enableSelectedLayers();
    EXPECT_TRUE(layer("B")->isEnabled());
}

// The lock tests ask every selected layer: one already locked spoils locking,
// one not locked spoils unlocking, and a group spoils both.
TEST_F(KivImage3LayerStateTest, LockTestsFailOnMixedSelections) {
    build({"A", "B", "G{C}"});
    selectOnly({"A"});
    // A gets both locks, so one table can state the expected answers for transparency and position
    // alike.
    image->lockTransparency();
    image->lockPosition();
    struct Case {
        QStringList selected;
        bool lock, unlock;
    };
    // The row with B and C shows that a layer inside a group counts like one at the top; it is the
    // group itself that spoils the test.
    const Case cases[] = {
        {{}, false, false},
        {{"A"}, false, true},
        {{"B"}, true, false},
        {{"A", "B"}, false, false},
        {{"B", "C"}, true, false},
        {{"G"}, false, false},
        {{"A", "G"}, false, false},
    };
    for (const Case& c : cases) {
        selectOnly(c.selected);
        const std::string label = c.selected.join(',').toStdString();
        EXPECT_EQ(image->canLockTransparency(), c.lock) << label;
        EXPECT_EQ(image->canUnlockTransparency(), c.unlock) << label;
        EXPECT_EQ(image->canLockPosition(), c.lock) << label;
        EXPECT_EQ(image->canUnlockPosition(), c.unlock) << label;
    }
    // A test over every layer holds for an empty list. The refusal in the first row, where nothing
    // is selected, therefore belongs to canLockTransparency() and not to this check.
    EXPECT_TRUE(image->canLockTransparencyForMergers({}));

    selectOnly({"B", "C"});
    const std::size_t before = steps();
    // B and C are both unlocked, so the toggle locks them; the second call finds both locked and
    // unlocks them.
    image->lockUnlockTransparency();
    EXPECT_TRUE(layer("B")->isTransparencyLocked());
    EXPECT_TRUE(layer("C")->isTransparencyLocked());
    EXPECT_EQ(steps(), before + 1) << "one step for the selected layers";
    image->lockUnlockTransparency();
    EXPECT_FALSE(layer("B")->isTransparencyLocked());
    EXPECT_FALSE(layer("C")->isTransparencyLocked());
}

// A drag calls the move on every touch: the events fold into one step that
// returns the layers to where they stood before the first.
TEST_F(KivImage3LayerStateTest, MovesOfTheSameLayersInOneGestureMakeOneStep) {
    build({"A", "B", "C"});
    selectOnly({"A", "B"});
    const CGPoint a = content("A")->origin(), b = content("B")->origin();
    beginMove();
    const std::size_t before = steps();
    // The deltas run from (1, 2) to (10, 20) and each is measured from the stored origin, so the
    // layers end 10 and 20 away. Adding them up would give 55 and 110.
    for (int i = 1; i <= 10; ++i) image->changeMergersOriginsWithDelta(CGPointMake(i, 2 * i), false);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Move Layers");
    EXPECT_TRUE(CGPointEqualToPoint(content("A")->origin(), CGPointMake(a.x + 10, a.y + 20)));
    EXPECT_TRUE(CGPointEqualToPoint(content("B")->origin(), CGPointMake(b.x + 10, b.y + 20)));
    // One undo goes back past all ten events to the origins read before the drag.
    undoStep();
    EXPECT_TRUE(CGPointEqualToPoint(content("A")->origin(), a));
    EXPECT_TRUE(CGPointEqualToPoint(content("B")->origin(), b));
    redoStep();
    EXPECT_TRUE(CGPointEqualToPoint(content("A")->origin(), CGPointMake(a.x + 10, a.y + 20)));

    // Another set of layers starts a step of its own.
    selectOnly({"C"});
    // The new drag needs its own starting origin, since C was not part of the first one.
    beginMove();
    image->changeMergersOriginsWithDelta(CGPointMake(5, 0), false);
    image->changeMergersOriginsWithDelta(CGPointMake(6, 0), false);
    // The undo and redo above left the count at before + 1, and the two events for C fold into one
    // more step.
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Move Layer");
    undoStep();
    EXPECT_TRUE(CGPointEqualToPoint(content("A")->origin(), CGPointMake(a.x + 10, a.y + 20)));
}

TEST_F(KivImage3LayerStateTest, AMoveWithDuplicateRecordsTheCopiesFirst) {
    build({"A"});
    selectOnly({"A"});
    const CGPoint a = content("A")->origin();
    beginMove();
    const std::size_t before = steps();
    image->changeMergersOriginsWithDelta(CGPointMake(7, 3), true);
    // The copy and the move are separate steps, the copy first. The first undo therefore brings
    // the copy back to the original's place, and the second removes it.
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(tree(), "A A copy");
    EXPECT_TRUE(CGPointEqualToPoint(content("A")->origin(), a)) << "the original stays";
    EXPECT_TRUE(CGPointEqualToPoint(content("A copy")->origin(), CGPointMake(a.x + 7, a.y + 3)));
    // The command may change the grouping mode while it records its two steps, but it has to leave
    // it as it was found.
    EXPECT_FALSE(image->undoManager()->groupsByEvent()) << "the caller's grouping is kept";
    undoStep();
    EXPECT_TRUE(CGPointEqualToPoint(content("A copy")->origin(), a));
    undoStep();
    EXPECT_EQ(tree(), "A");
}

// An image-wide change recorded between the brackets comes back whole: the
// document's size and every layer's rectangle and pixels.
TEST_F(KivImage3LayerStateTest, FullUndoBracketsRestoreTheSizeAndTheLayers) {
    build({"A", "B"});
    const auto a = raster("A");
    a->contentBuffer()->bufferInLevel(1)->createMissingTiles();
    // Counts the pixels in the layer's current rectangle, so it shows that the size came back, not
    // that the colours did: 64 by 64 gives 4096, and 32 by 16 gives 512.
    const auto pixels = [&] {
        const auto copy = a->getContentRAMStorageInRect(a->rectInDocumentSpace());
        const auto colors = copy->colorsArray();
        copy->cleanup();
        return colors.size();
    };
    const std::size_t before = steps();
    UndoManager& undo = *image->undoManager();
    prepareToUndo(undo);
    undo.beginUndoGrouping();
    // Registered while the document and its layers still have the old size, because this is the
    // state that the undo must return to. The calls around it open and close one group, so
    // everything registered here comes back together.
    image->registerFullUndoFromSize(CGSizeMake(64, 64), CGSizeMake(32, 16));
    undo.endUndoGrouping();
    finalizeUndoWithTitle(undo, QStringLiteral("Resize Image"), image, std::nullopt);
    image->setSize(CGSizeMake(32, 16));
    for (const auto& name : {"A", "B"}) raster(name)->resizeTo(CGSizeMake(32, 16), 2, 72);
    ASSERT_EQ(pixels(), 32u * 16u);
    // The new size and the layer resizes come after the brackets and add no steps of their own.
    EXPECT_EQ(steps(), before + 1);

    undoStep();
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(64, 64)));
    EXPECT_TRUE(CGRectEqualToRect(a->rectInDocumentSpace(), CGRectMake(0, 0, 64, 64)));
    EXPECT_TRUE(CGRectEqualToRect(raster("B")->rectInDocumentSpace(), CGRectMake(0, 0, 64, 64)));
    EXPECT_EQ(pixels(), 64u * 64u);
    EXPECT_EQ(steps(), before);
    // The registration ran before the resize, so the small state can come only from what is
    // recorded while undoing. The undo after this redo checks that the way back still works a
    // second time.
    redoStep();
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(32, 16)));
    EXPECT_TRUE(CGRectEqualToRect(a->rectInDocumentSpace(), CGRectMake(0, 0, 32, 16)));
    EXPECT_EQ(pixels(), 32u * 16u);
    undoStep();
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(64, 64)));
}

// A property changed on one of several selected layers is set on all of them
// as one step, which brings back each layer's own earlier value.
TEST_F(KivImage3LayerStateTest, APropertyChangeOverSelectedLayersIsOneStep) {
    build({"A", "B", "C", "D"});
    const float opacities[] = {1.0f, 0.8f, 0.3f};
    const QStringList names = {"A", "B", "C"};
    // The three values differ so that an undo which gave all layers one common value would be
    // noticed. They are set before the layers are selected together, since a change would then
    // spread.
    for (int i = 0; i < 3; ++i) layer(names[i])->properties()->setFloat(opacities[i], "opacity");
    selectOnly(names);
    const std::size_t before = steps();
    // A slider drag: two values, one step.
    layer("B")->properties()->setFloat(0.7f, "opacity");
    layer("B")->properties()->setFloat(0.5f, "opacity");
    for (const auto& name : names) EXPECT_FLOAT_EQ(layer(name)->properties()->floatForKey("opacity"), 0.5f);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Set Opacity");
    // Returns 1.0, 0.8 and 0.3, the values from before the drag; the 0.7 in the middle is not a
    // stop of its own.
    undoStep();
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(layer(names[i])->properties()->floatForKey("opacity"), opacities[i]) << names[i].toStdString();
    redoStep();
    for (const auto& name : names) EXPECT_FLOAT_EQ(layer(name)->properties()->floatForKey("opacity"), 0.5f);

    // Another key, or another set of layers, is a new step.
    layer("A")->properties()->setInteger(3, "masking");
    EXPECT_EQ(steps(), before + 2);
    selectOnly({"C", "D"});
    // The key is the same as in the drag, but the selection is now C and D, so it does not fold
    // into the earlier step. C goes from 0.5 to 0.2 along with D, while A is no longer selected
    // and keeps 0.5.
    layer("D")->properties()->setFloat(0.2f, "opacity");
    EXPECT_EQ(steps(), before + 3);
    EXPECT_FLOAT_EQ(layer("C")->properties()->floatForKey("opacity"), 0.2f);
    EXPECT_FLOAT_EQ(layer("A")->properties()->floatForKey("opacity"), 0.5f);
}

TEST_F(KivImage3LayerStateTest, ABlendModeChosenOverSelectedLayersIsOneStep) {
    build({"A", "B", "C"});
    selectOnly({"A", "B"});
    const std::size_t before = steps();
    // The mode is kept in the fill effect's properties, not in the layer's, so the spread over the
    // selection has to work from there as well. C is not selected and keeps 1.
    layer("B")->effects()->fillEffect()->properties()->setInteger(3, "blending");
    EXPECT_EQ(layer("A")->blending(), 3);
    EXPECT_EQ(layer("B")->blending(), 3);
    EXPECT_EQ(layer("C")->blending(), 1);
    EXPECT_EQ(steps(), before + 1);
    undoStep();
    EXPECT_EQ(layer("A")->blending(), 1);
    EXPECT_EQ(layer("B")->blending(), 1);
}

TEST_F(KivImage3LayerStateTest, ABlendModeChosenOnOneLayerIsOneStepOfItsOwn) {
    build({"A", "B"});
    selectOnly({"B"});
    const std::size_t before = steps();
    layer("B")->effects()->fillEffect()->properties()->setInteger(3, "blending");
    EXPECT_EQ(layer("B")->blending(), 3);
    // The plain case beside the spread: one layer, one step. The count must fall back to its old
    // value after the undo, which shows that no second step was left behind.
    EXPECT_EQ(steps(), before + 1);
    undoStep();
    EXPECT_EQ(layer("B")->blending(), 1);
    EXPECT_EQ(steps(), before);
    redoStep();
    EXPECT_EQ(layer("B")->blending(), 3);
    // A was not selected, so neither the change nor its redo may touch it.
    EXPECT_EQ(layer("A")->blending(), 1);
}

}  // namespace
