// The row model over a small client tree: rows, levels and parents, and the
// rows that expanding, collapsing, inserting, removing and moving report.
#include "app/panels/layers/treeview/MVTreeNode.h"
#include "app/panels/layers/treeview/MVTreeNodeCollectionManager.h"
#include "app/panels/layers/treeview/MVTreeNodeCollectionManagerDataSource.h"
#include "tests/app/panels/layers/treeview/TreeTestItems.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t NotFound = MVTreeNodeCollectionManager::NotFound;

// The fixture is the model's data source itself: both overrides pass the question on to the client
// tree. A test therefore edits that tree and then tells the model what changed, and the rows it
// compares come from the model's own bookkeeping.
class MVTreeNodeCollectionManagerTest : public ::testing::Test, public MVTreeNodeCollectionManagerDataSource {
protected:
    std::int64_t treeNodeCollectionControllerNumberOfChildrenForItem(MVTreeNodeCollectionManager&,
                                                                     const MVTreeItemPtr& item) override {
        return tree.count(item);
    }
    MVTreeItemPtr treeNodeCollectionControllerChildOfItem(MVTreeNodeCollectionManager&, std::int64_t child,
                                                          const MVTreeItemPtr& item) override {
        return tree.child(child, item);
    }

    // The names of the rows, top to bottom.
    QStringList rows() {
        QStringList names;
        // A row the model counts but has no node for is listed as "?", so a count that disagrees
        // with the nodes shows up as a failed comparison instead of a null access.
        for (std::int64_t row = 0; row < model->numberOfVisibleRowsForItems(); ++row) {
            const auto node = model->treeNodeForIndex(row);
            names << (node ? TreeTestItems::nameOf(node->item()) : QStringLiteral("?"));
        }
        return names;
    }
    MVTreeIndexSet expand(const MVTreeItemPtr& item, bool children = false) {
        // The marker -100 is no row, so a callback that never ran cannot pass for one that
        // reported an empty set, as expanding a childless item does. The callback writes to a
        // local, so it has to run before the call returns.
        MVTreeIndexSet reported{-100};
        model->expandRowForItem(item, children, [&](const MVTreeIndexSet& r) { reported = r; });
        return reported;
    }
    MVTreeIndexSet collapse(const MVTreeItemPtr& item, bool children = false) {
        MVTreeIndexSet reported{-100};
        model->collapseRowForItem(item, children, [&](const MVTreeIndexSet& r) { reported = r; });
        return reported;
    }

    // Declared before the model so that it is built first and destroyed last, since the model's
    // questions are answered from it.
    TreeTestItems tree;
    std::shared_ptr<MVTreeNodeCollectionManager> model = MVTreeNodeCollectionManager::create(this);
};

TEST_F(MVTreeNodeCollectionManagerTest, AnEmptySourceHasNoRows) {
    EXPECT_EQ(model->numberOfVisibleRowsForItems(), 0);
    EXPECT_EQ(model->treeNodeForIndex(0), nullptr);
    // A null item stands for the level above the top rows: it has no row of its own, and it is
    // what top items give as their parent.
    EXPECT_EQ(model->indexForItem(nullptr), -1);
}

TEST_F(MVTreeNodeCollectionManagerTest, ExpandingAndCollapsingMovesTheRowsBelow) {
    const auto top = tree.addChildren("t", 3);
    const auto children = tree.addChildren("c", 2, top[0]);
    // This grandchild sits under c0, which stays collapsed, so expanding t0 below must report two
    // rows and not three.
    tree.add("g", children[0]);
    EXPECT_EQ(rows(), QStringList({"t0", "t1", "t2"}));
    for (const auto& item : top) {
        EXPECT_EQ(model->levelForItem(item), 0);
        EXPECT_EQ(model->parentForItem(item), nullptr);
    }
    EXPECT_EQ(model->indexForItem(nullptr), -1);
    EXPECT_EQ(model->indexForItem(children[0]), NotFound);
    EXPECT_EQ(model->indexForItem(std::make_shared<NamedItem>("t0")), NotFound) << "found by identity, not equality";

    EXPECT_EQ(expand(top[0]), MVTreeIndexSet({1, 2}));
    EXPECT_EQ(rows(), QStringList({"t0", "c0", "c1", "t1", "t2"}));
    // Two rows opened between t0 and t1, so t1 goes from row 1 to 3 and t2 from 2 to 4.
    EXPECT_EQ(model->indexForItem(top[1]), 3);
    EXPECT_EQ(model->indexForItem(top[2]), 4);
    EXPECT_EQ(model->levelForItem(children[1]), 1);
    EXPECT_EQ(model->parentForItem(children[1]), top[0]);
    EXPECT_EQ(model->lastVisibleDescendantIndexForItem(top[0]), 2);

    EXPECT_EQ(collapse(top[0]), MVTreeIndexSet({1, 2}));
    EXPECT_EQ(model->indexForItem(children[0]), NotFound);
    EXPECT_EQ(model->indexForItem(top[1]), 1);
    EXPECT_EQ(rows(), QStringList({"t0", "t1", "t2"}));
}

TEST_F(MVTreeNodeCollectionManagerTest, ExpandingAgainShowsTheSubtreesAsTheyWereUnlessTheyWereCollapsedToo) {
    const auto top = tree.addChildren("t", 2);
    const auto children = tree.addChildren("c", 2, top[0]);
    const auto grandchild = tree.add("g", children[0]);
    expand(top[0]);
    EXPECT_EQ(expand(children[0]), MVTreeIndexSet({2}));
    EXPECT_EQ(model->indexForItem(grandchild), 2);

    // The report covers the rows that were showing, c0, g and c1, and not just the two direct
    // children. Collapsing t0 leaves c0's own expanded state alone, which is why the next
    // expansion brings all three back.
    EXPECT_EQ(collapse(top[0]), MVTreeIndexSet({1, 2, 3}));
    // A grandchild under an expanded child of a collapsed item has no row, even one it had before.
    EXPECT_EQ(model->indexForItem(grandchild), NotFound);
    EXPECT_EQ(model->lastVisibleDescendantIndexForItem(grandchild), NotFound);
    EXPECT_EQ(expand(top[0]), MVTreeIndexSet({1, 2, 3}));
    EXPECT_EQ(rows(), QStringList({"t0", "c0", "g", "c1", "t1"}));

    // With the children flag the state of c0 is cleared as well, so the plain expansion that
    // follows shows c0 and c1 without g.
    EXPECT_EQ(collapse(top[0], true), MVTreeIndexSet({1, 2, 3}));
    EXPECT_EQ(expand(top[0]), MVTreeIndexSet({1, 2}));
    EXPECT_EQ(rows(), QStringList({"t0", "c0", "c1", "t1"}));

    // Expanding the whole subtree at once.
    collapse(top[0]);
    EXPECT_EQ(expand(top[0], true), MVTreeIndexSet({1, 2, 3}));
    // Collapsing a nested node drops its rows only.
    EXPECT_EQ(collapse(children[0]), MVTreeIndexSet({2}));
    EXPECT_EQ(model->indexForItem(grandchild), NotFound);
    EXPECT_EQ(model->indexForItem(children[1]), 2);
}

TEST_F(MVTreeNodeCollectionManagerTest, ReadingChildrenAgainKeepsTheNodesOfEqualChildrenInTheSourcesOrder) {
    const auto top = tree.addChildren("t", 1);
    const auto children = tree.addChildren("c", 3, top[0]);
    tree.add("g", children[1]);
    expand(top[0]);
    expand(children[1]);
    collapse(top[0]);

    // The client hands out new but equal objects, drops c0, adds n and swaps c1 and c2.
    auto& list = tree.children[top[0].get()];
    const auto c1 = std::make_shared<NamedItem>("c1");
    // Children are looked up by the item's address, so the new c1 needs an entry of its own or it
    // would have no children.
    tree.children[c1.get()] = tree.children[children[1].get()];
    list = {std::make_shared<NamedItem>("c2"), std::make_shared<NamedItem>("n"), c1};
    // Four rows: c2, n and c1, plus g because c1's node is still expanded.
    EXPECT_EQ(expand(top[0]), MVTreeIndexSet({1, 2, 3, 4}));
    // c1 kept its node, expanded, and with it its known grandchild; the rows
    // still hold the objects first read.
    EXPECT_EQ(rows(), QStringList({"t0", "c2", "n", "c1", "g"}));
    // Items are found by identity, so finding the old c1 object at row 3 proves that the node kept
    // it in place of the equal new one.
    EXPECT_EQ(model->indexForItem(children[1]), 3);
    EXPECT_EQ(model->indexForItem(children[0]), NotFound);
    EXPECT_EQ(model->treeNodeForIndex(2)->item(), list[1]);
    EXPECT_FALSE(model->treeNodeForIndex(2)->expanded());
}

TEST_F(MVTreeNodeCollectionManagerTest, RemovingInsertingAndMovingReportTheRowsOfWholeSubtrees) {
    const auto top = tree.addChildren("t", 2);
    const auto children = tree.addChildren("c", 2, top[0]);
    tree.addChildren("g", 2, children[0]);
    expand(top[0], true);
    ASSERT_EQ(rows(), QStringList({"t0", "c0", "g0", "g1", "c1", "t1"}));

    // Moved within one parent: no rows are reported, but the rows follow.
    MVTreeIndexSet removed{-1}, inserted{-1};
    const auto record = [&](const MVTreeIndexSet& r, const MVTreeIndexSet& i) {
        removed = r;
        inserted = i;
    };
    // The source is changed first and the model told afterwards, as in the other edits of this
    // test.
    std::swap(tree.children[top[0].get()][0], tree.children[top[0].get()][1]);
    model->moveItemAtIndex(0, top[0], 1, top[0], record);
    EXPECT_TRUE(removed.empty() && inserted.empty());
    EXPECT_EQ(rows(), QStringList({"t0", "c1", "c0", "g0", "g1", "t1"}));

    // To another parent: the rows it left and the rows it took, at its new depth.
    EXPECT_EQ(expand(top[1]), MVTreeIndexSet());
    auto& from = tree.children[top[0].get()];
    tree.children[top[1].get()].push_back(from[1]);
    from.erase(from.begin() + 1);
    // The indexes are places among the parent's children, not rows: after the swap c0 is child 1
    // of t0, and it becomes child 0 of t1.
    model->moveItemAtIndex(1, top[0], 0, top[1], record);
    // Removed rows are counted before the move, where c0, g0 and g1 stood at 2 to 4. Inserted rows
    // are counted after it: with those three gone t1 is at row 2, so they land at 3 to 5.
    EXPECT_EQ(removed, MVTreeIndexSet({2, 3, 4}));
    EXPECT_EQ(inserted, MVTreeIndexSet({3, 4, 5}));
    EXPECT_EQ(rows(), QStringList({"t0", "c1", "t1", "c0", "g0", "g1"}));
    EXPECT_EQ(model->levelForItem(children[0]), 1);
    EXPECT_EQ(model->parentForItem(children[0]), top[1]);

    // Removing a child with two visible descendants reports its three rows.
    MVTreeIndexSet gone{-1};
    tree.children[top[1].get()].clear();
    model->removeItemsAtIndexes({0}, top[1], [&](const MVTreeIndexSet& r) { gone = r; });
    EXPECT_EQ(gone, MVTreeIndexSet({3, 4, 5}));
    EXPECT_EQ(model->indexForItem(children[0]), NotFound);

    // A new child gets a collapsed node.
    const auto added = tree.add("n", top[0]);
    // The child of n gets no row below, which shows that the inserted node starts collapsed.
    tree.add("ng", added);
    model->insertItemsAtIndexes({1}, top[0]);
    EXPECT_EQ(rows(), QStringList({"t0", "c1", "n", "t1"}));
    EXPECT_EQ(model->levelForItem(added), 1);

    // A node never goes inside itself.
    model->moveItemAtIndex(0, nullptr, 0, children[1], record);
    EXPECT_EQ(rows(), QStringList({"t0", "c1", "n", "t1"}));
}

TEST_F(MVTreeNodeCollectionManagerTest, TheInitialStateIsAskedOnceAndAnExplicitStateWins) {
    int asked = 0;
    MVTreeNode node(nullptr, [&asked](const MVTreeItemPtr&) {
        ++asked;
        return true;
    });
    EXPECT_TRUE(node.expanded());
    EXPECT_TRUE(node.expanded());
    EXPECT_EQ(asked, 1);
    // This callback would answer true and raise the count to 2. The state set beforehand keeps it
    // from being asked, so the count stays at 1 from the first node.
    MVTreeNode set(nullptr, [&asked](const MVTreeItemPtr&) { return ++asked > 0; });
    set.setExpanded(false);
    EXPECT_FALSE(set.expanded());
    EXPECT_EQ(asked, 1);
}

}  // namespace
