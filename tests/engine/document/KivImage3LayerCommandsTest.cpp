/*
 * Tests the commands that add, delete, move and group layers, together with their undo and redo. A
 * test builds a tree from short strings, where "G{B,C}" is a group G holding B and C and the
 * lowest layer comes first, selects some layers by name and runs a command. It then compares the
 * names of the children, the active layer, the undo title and the step count. Several tests also
 * compare pointers, because undo and redo must put back the same layer objects and not copies.
 */
#include "LayerTreeFixtures.h"

#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/Color.h"

using layertreefixtures::LayerTreeTest;
using layertreefixtures::namesOf;

namespace {

class KivImage3LayerCommandsTest : public LayerTreeTest {
protected:
    std::size_t steps() const { return image->undoManager()->undoCount(); }
};

TEST_F(KivImage3LayerCommandsTest, ANewLayerGoesAboveTheSelectionOrIntoAnExpandedGroup) {
    struct Case {
        QStringList tree;
        QStringList selected;
        bool expanded;       // the group G
        const char* parent;  // null: the root
        QStringList children;
        const char* name;
    };
    // The new name counts the layers in the tree, including those inside groups, but not the
    // groups: A and G{B} hold two layers, so the next is Layer 3. A selected layer inside a group
    // keeps the new one in that group even when it is collapsed, as the last case shows. With
    // nothing selected, the expanded group on top takes the layer, while a collapsed one is passed
    // over.
    const Case cases[] = {
        {{}, {}, false, nullptr, {"Layer 1"}, "Layer 1"},
        {{"A", "B"}, {"A"}, false, nullptr, {"A", "Layer 3", "B"}, "Layer 3"},
        {{"A", "G{B}"}, {"G"}, false, nullptr, {"A", "G", "Layer 3"}, "Layer 3"},
        {{"A", "G{B}"}, {"G"}, true, "G", {"B", "Layer 3"}, "Layer 3"},
        {{"A", "G{B}"}, {}, true, "G", {"B", "Layer 3"}, "Layer 3"},
        {{"A", "G{B}"}, {}, false, nullptr, {"A", "G", "Layer 3"}, "Layer 3"},
        {{"G{B,C}", "D"}, {"B"}, false, "G", {"B", "Layer 4", "C"}, "Layer 4"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh image by calling SetUp and TearDown by hand. The test framework
        // calls both once more around the whole test, so they have to bear being repeated.
        SetUp();
        build(c.tree);
        // Some trees have no group G, and the lookup then gives null.
        if (group("G") && c.expanded) group("G")->expand();
        selectOnly(c.selected);
        const std::size_t before = steps();
        const auto added = image->addEmptyLayer();
        const QString label = c.tree.join(' ') + " / " + c.selected.join(',');
        EXPECT_EQ(added->name(), c.name) << label.toStdString();
        EXPECT_EQ(children(c.parent ? QString(c.parent) : QString()), c.children) << label.toStdString();
        EXPECT_EQ(image->activeLayer(), added) << label.toStdString();
        EXPECT_EQ(steps(), before + 1) << label.toStdString();
        EXPECT_EQ(undoTitle(*image->undoManager()), "Add Layer") << label.toStdString();
        TearDown();
    }
}

TEST_F(KivImage3LayerCommandsTest, UndoingAnAdditionRemovesTheLayerAndRedoBringsTheSameObjectBack) {
    build({"A", "B"});
    // Makes A the layer that the new one goes above, and the selection that undo must return to.
    image->activateMerger(layer("A"));
    const auto added = image->addLayerWithColor(Color::whiteColor());
    ASSERT_EQ(children(), QStringList({"A", "Layer 3", "B"}));

    undoStep();
    EXPECT_EQ(children(), QStringList({"A", "B"}));
    EXPECT_EQ(activeName(), "A") << "the selection from before the step";
    redoStep();
    EXPECT_EQ(children(), QStringList({"A", "Layer 3", "B"}));
    // Compares pointers: redo has to reattach the layer that was created first, because later
    // steps and other holders may still refer to it.
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(1), added);
    EXPECT_EQ(image->activeLayer(), added);
    // A second round shows that redo has registered a working undo again.
    undoStep();
    redoStep();
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(1), added);
}

TEST_F(KivImage3LayerCommandsTest, DeletingActivatesTheNeighbourBelowThenAboveThenTheGroup) {
    struct Case {
        QStringList tree;
        QStringList deleted;
        const char* active;  // null: none
    };
    // The neighbour below comes first: deleting B from A, B, C activates A. The lowest layer has
    // none below, so B above takes over from A. An only child hands over to its group, and an
    // emptied tree leaves nothing active. For several layers the neighbour must be one that
    // survives: deleting A and B activates C.
    const Case cases[] = {
        {{"A", "B", "C"}, {"B"}, "A"},
        {{"A", "B", "C"}, {"A"}, "B"},
        {{"A", "G{B}"}, {"B"}, "G"},
        {{"A"}, {"A"}, nullptr},
        {{"A", "B", "C", "D"}, {"B", "C"}, "A"},
        {{"A", "B", "C", "D"}, {"A", "B"}, "C"},
    };
    for (const Case& c : cases) {
        SetUp();
        build(c.tree);
        selectOnly(c.deleted);
        image->deleteSelectedLayers();
        const QString label = c.tree.join(' ') + " - " + c.deleted.join(',');
        EXPECT_EQ(activeName(), c.active ? QString(c.active) : QString()) << label.toStdString();
        for (const QString& name : c.deleted) EXPECT_EQ(layer(name), nullptr) << label.toStdString();
        // One step in total, however many layers were deleted; it also relies on build leaving the
        // undo stack empty.
        EXPECT_EQ(steps(), 1u) << label.toStdString();
        TearDown();
    }
}

TEST_F(KivImage3LayerCommandsTest, DeletingWithNothingSelectedRecordsNothing) {
    build({"A", "B"});
    image->deleteSelectedLayers();
    EXPECT_EQ(children(), QStringList({"A", "B"}));
    EXPECT_EQ(steps(), 0u);
}

TEST_F(KivImage3LayerCommandsTest, UndoAndRedoOfADeletionSwapTheVerySameObjects) {
    build({"A", "G{B,C}", "D"});
    // Held from before the deletion, so the objects that undo brings back can be compared with the
    // original ones.
    const auto c = layer("C");
    const auto d = layer("D");
    selectOnly({"C", "D"});
    image->deleteSelectedLayers();
    ASSERT_EQ(children(), QStringList({"A", "G"}));
    ASSERT_EQ(children("G"), QStringList({"B"}));
    EXPECT_EQ(undoTitle(*image->undoManager()), "Delete layer");

    // The second round repeats the swap on the results of the first, which would reveal an undo or
    // redo that rebuilds layers or works only once.
    for (int round = 0; round < 2; ++round) {
        undoStep();
        EXPECT_EQ(children(), QStringList({"A", "G", "D"}));
        EXPECT_EQ(children("G"), QStringList({"B", "C"}));
        EXPECT_EQ(group("G")->mergerAtIndex(1), c);
        EXPECT_EQ(image->rootLayers()->mergerAtIndex(2), d);
        EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"C", "D"}));
        EXPECT_EQ(redoTitle(*image->undoManager()), "Delete layer");
        redoStep();
        EXPECT_EQ(children(), QStringList({"A", "G"}));
        EXPECT_EQ(children("G"), QStringList({"B"}));
        // D is the topmost deleted layer and G lies directly below it in the root. Going by C
        // instead would have activated B.
        EXPECT_EQ(activeName(), "G") << "the neighbour below the topmost deleted layer";
    }
}

TEST_F(KivImage3LayerCommandsTest, MovingCountsTheIndexBeforeTheMovedLayersLeave) {
    build({"A", "B", "C", "D"});
    // Index 4 counts the four layers as they stand. Once A and B have left, it becomes 4 - 2 = 2,
    // the end of C, D.
    ASSERT_TRUE(image->moveMergers({layer("A"), layer("B")}, nullptr, 4));
    EXPECT_EQ(children(), QStringList({"C", "D", "A", "B"}));
    EXPECT_EQ(undoTitle(*image->undoManager()), "Reorder Layers");
    undoStep();
    EXPECT_EQ(children(), QStringList({"A", "B", "C", "D"}));
    redoStep();
    EXPECT_EQ(children(), QStringList({"C", "D", "A", "B"}));

    // Into a group and back out with the group's own index.
    SetUp();
    build({"A", "G{B}", "C"});
    // The moved layers arrive in the order of the list, C before A, and not in their order in the
    // tree.
    ASSERT_TRUE(image->moveMergers({layer("C"), layer("A")}, group("G"), 0));
    EXPECT_EQ(children(), QStringList({"G"}));
    EXPECT_EQ(children("G"), QStringList({"C", "A", "B"}));
    // One undo returns both layers to their separate places around the group.
    undoStep();
    EXPECT_EQ(children(), QStringList({"A", "G", "C"}));
    EXPECT_EQ(children("G"), QStringList({"B"}));
}

TEST_F(KivImage3LayerCommandsTest, IllegalMovesAreRefusedWithNothingChanged) {
    build({"A", "B", "G{H{X}}"});
    struct Case {
        const char* moved;
        const char* into;  // null: the root
        std::size_t index;
    };
    // Index 2 still counts B itself, so taking B out turns it into 1, the place B already has.
    // Moving G into itself or into H would make a group its own ancestor and cut the branch off
    // from the root.
    const Case cases[] = {
        {"B", nullptr, 1},  // onto its own place
        {"B", nullptr, 2},  // just above itself: the same place
        {"G", "G", 0},      // into itself
        {"G", "H", 1},      // into one of its own groups
    };
    for (const Case& c : cases) {
        const auto into = c.into ? group(c.into) : nullptr;
        // The question and the command must agree, since callers may ask first and move
        // afterwards.
        EXPECT_FALSE(image->canMoveMerger(layer(c.moved), into, c.index)) << c.moved << " " << c.index;
        EXPECT_FALSE(image->moveMerger(layer(c.moved), into, c.index)) << c.moved << " " << c.index;
    }
    EXPECT_EQ(children(), QStringList({"A", "B", "G"}));
    EXPECT_EQ(children("G"), QStringList({"H"}));
    EXPECT_EQ(children("H"), QStringList({"X"}));
    EXPECT_EQ(steps(), 0u);
    // H leaves its parent G for the root, so no cycle arises. This only asks; the tree stays as it
    // is.
    EXPECT_TRUE(image->canMoveMerger(layer("H"), nullptr, 0)) << "a group out of its parent is fine";
}

TEST_F(KivImage3LayerCommandsTest, AddingAGroupGroupsSeveralSelectedLayersOrAddsAnEmptyOne) {
    build({"A", "B", "C"});
    selectOnly({"A", "B"});
    const auto grouped = image->addLayersGroup(true);
    ASSERT_NE(grouped, nullptr);
    // The new group takes the place of the layers it swallows, below C, and keeps their order
    // inside.
    EXPECT_EQ(children(), QStringList({"Group of Layers", "C"}));
    EXPECT_EQ(children("Group of Layers"), QStringList({"A", "B"}));
    EXPECT_EQ(image->activeLayer(), grouped);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Group Layers");
    undoStep();
    EXPECT_EQ(children(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A", "B"}));

    // With a single layer selected there is nothing to gather, so the same call adds an empty
    // group above C and records it under another title.
    image->activateMerger(layer("C"));
    // The result is cast because the expanded state and the number of children are read from the
    // group type.
    const auto empty = std::dynamic_pointer_cast<KivLayersGroup>(image->addLayersGroup(true));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(children(), QStringList({"A", "B", "C", "Group of Layers"}));
    EXPECT_TRUE(empty->isExpanded());
    EXPECT_EQ(empty->numberOfMergers(), 0u);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Add Group");
}

}  // namespace
