// The tree view in a window under the window system, driven with synthesised
// mouse and key events and the media clock moved by hand: reloading, expanding
// and collapsing, selecting, and dragging rows.
#include "app/panels/layers/treeview/MVTreeNode.h"
#include "app/panels/layers/treeview/MVTreeView.h"
#include "tests/app/panels/layers/treeview/TreeViewClient.h"

#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A test first fills client.tree and sets the client's flags, then calls show(), which exposes the
// window and drains the main queue so that the rows can be read. Time stands still unless a test
// advances the media clock, so a long press or a scroll frame happens exactly when it is asked
// for.
class MVTreeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Timers, queue and clock are shared by the whole process; they are reset before the view
        // exists so that nothing left by an earlier test runs into this one.
        MainTimer::reset();
        MainQueue::shared().reset();
        MediaClock::setManual(10.0);
        window.resize(300, 400);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new MVTreeView(&window);
        layout->addWidget(view);
        view->setDataSource(&client);
        view->setDelegate(&client);
    }
    void TearDown() override {
        // The view is cleaned up while the client and the window still exist, as the fixture's
        // members are destroyed only after TearDown().
        view->cleanup();
        MainTimer::reset();
        MainQueue::shared().reset();
        MediaClock::reset();
    }

    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Focus changes reach the widgets of the active window only.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        MainQueue::shared().drain();
    }
    QStringList rows() {
        QStringList names;
        // A row without an item would appear as "-", because nameOf() gives that for null.
        for (std::int64_t row = 0; row < view->numberOfRows(); ++row) names << TreeTestItems::nameOf(view->itemAtRow(row));
        return names;
    }
    QWidget* viewport() const { return view->treeTableView()->viewport(); }
    QRect rowRect(std::int64_t row) const {
        return view->treeTableView()->visualRect(view->treeTableView()->model()->index(static_cast<int>(row), 0));
    }
    QPoint inWindow(QPoint inViewport) const { return viewport()->mapTo(&window, inViewport); }
    // The pointer, through the window, as the window system delivers it.
    void press(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        // The event goes to the window and not to a widget, so Qt itself picks the receiver. That
        // is why viewport coordinates have to be mapped to the window first.
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, modifiers, inWindow(at));
    }
    void move(QPoint at) { QTest::mouseMove(window.windowHandle(), inWindow(at)); }
    void release(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, modifiers, inWindow(at));
    }
    void clickRow(std::int64_t row, Qt::KeyboardModifiers modifiers = {}) {
        // The row has to be on screen, since the point is clicked in viewport coordinates. x = 200
        // lies well right of the client's arrow, which sits at the left margin, so the click
        // selects and does not toggle.
        const QPoint at(200, rowRect(row).center().y());
        press(at, modifiers);
        release(at, modifiers);
    }
    // Pressed and held until the drag begins.
    void hold(QPoint at) {
        press(at);
        // No real waiting: moving the manual clock by the press duration is what lets the long
        // press begin, with the pointer still where it was pressed.
        MediaClock::advance(MVTreeTableView::MinimumPressDuration);
    }
    QStringList selectedNames() {
        QStringList names;
        for (const auto& item : view->itemsForSelectedRows()) names << TreeTestItems::nameOf(item);
        return names;
    }
    static double opacityOf(const QWidget* widget) {
        // A widget without an opacity effect counts as fully opaque, and so does a null widget;
        // 0.5 can only come from a real effect.
        const auto* effect = widget ? qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()) : nullptr;
        return effect ? effect->opacity() : 1.0;
    }
    int offset() const { return view->treeTableView()->contentOffsetY(); }

    // The client is declared before the window so that it is destroyed after it: the view is the
    // window's child and holds the client as data source and delegate.
    TreeViewClient client;
    QWidget window;
    MVTreeView* view = nullptr;
};

TEST_F(MVTreeViewTest, AGroupStoredExpandedFarBelowTheFoldShowsExpandedAndItsArrowCollapsesIt) {
    // The inner add() makes the group "t35" and addChildren() then gives it "t35.0" and "t35.1".
    // With one group expanded there are 40 + 2 = 42 rows. Row 35 starts at 35 * 47 = 1645 pixels,
    // far below a 400-pixel window.
    for (int i = 0; i < 40; ++i) client.tree.addChildren(QStringLiteral("t%1.").arg(i), 2, client.tree.add(QStringLiteral("t%1").arg(i)));
    client.expanded = {"t35"};
    show();
    ASSERT_EQ(view->numberOfRows(), 42);
    EXPECT_EQ(rows().mid(35, 4), QStringList({"t35", "t35.0", "t35.1", "t36"}));
    const auto group = view->itemAtRow(35);
    EXPECT_TRUE(view->isCellForItemExpanded(group));
    EXPECT_EQ(view->rectForItem(group), QRect()) << "scrolled off screen";

    view->scrollToItem(group);
    auto* arrow = view->cellForItem(group)->findChild<QToolButton*>(QStringLiteral("arrow"));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->text(), QStringLiteral("v"));
    // Cleared so that the list holds only what the click causes, not the questions asked while
    // loading.
    client.asked.clear();
    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_EQ(client.asked, QStringList({"will t35", "collapse t35"}));
    EXPECT_EQ(view->numberOfRows(), 40);
    EXPECT_FALSE(view->isCellForItemExpanded(group));

    // Its arrow expands it again, and a reload keeps it so.
    QTest::mouseClick(view->cellForItem(group)->findChild<QToolButton*>(QStringLiteral("arrow")), Qt::LeftButton);
    EXPECT_EQ(view->numberOfRows(), 42);
    view->reloadData();
    MainQueue::shared().drain();
    EXPECT_EQ(view->numberOfRows(), 42);
    EXPECT_TRUE(view->isCellForItemExpanded(view->itemAtRow(35)));
}

TEST_F(MVTreeViewTest, AReloadKeepsTheScrollOffsetAndOneStartedDuringAnotherKeepsTheFirst) {
    client.tree.addChildren("t", 40);
    show();
    const int reloads = client.reloads;
    view->treeTableView()->setContentOffsetY(300);
    ASSERT_EQ(offset(), 300);
    view->reloadData();
    // The offset changes between the two reloads and before the queue is drained. The result must
    // be the 300 seen by the first reload, not the 100 seen by the second.
    view->treeTableView()->setContentOffsetY(100);
    view->reloadData();
    MainQueue::shared().drain();
    EXPECT_EQ(offset(), 300);
    EXPECT_GT(client.reloads, reloads);
    EXPECT_EQ(view->previousOffset(), 300);

    // Cleaning goes back to the top.
    view->clean();
    MainQueue::shared().drain();
    EXPECT_EQ(offset(), 0);
}

TEST_F(MVTreeViewTest, ExpandingAndCollapsingKeepTheSelectionAndTheOffset) {
    const auto top = client.tree.addChildren("t", 30);
    client.tree.addChildren("c", 2, top[0]);
    show();
    view->treeTableView()->setContentOffsetY(200);
    view->selectRowForItem(top[10]);
    view->expandRowForItem(top[0], false);
    EXPECT_EQ(rows().mid(0, 4), QStringList({"t0", "c0", "c1", "t1"}));
    EXPECT_EQ(selectedNames(), QStringList({"t10"}));
    EXPECT_EQ(offset(), 200);
    // Removing the selected item's earlier sibling keeps it selected too.
    auto& list = client.tree.children[nullptr];
    // The client's list is changed first and the view told afterwards, as the view reads its
    // children from the data source. The 5 is an index among the top-level items, not a row: with
    // c0 and c1 showing, t5 is in row 7. One of the 32 rows goes, leaving 31.
    list.erase(list.begin() + 5);
    view->deleteItemsAtIndexes({5}, nullptr);
    EXPECT_EQ(view->numberOfRows(), 31);
    EXPECT_EQ(selectedNames(), QStringList({"t10"}));
    // Selecting an item inside a collapsed group does nothing.
    view->collapseCellForTreeNode(view->treeNodeForIndex(0));
    // The item is c0, which has no row once its group is collapsed, so the selection has to stay
    // on t10.
    view->selectRowForItem(client.tree.child(0, top[0]));
    EXPECT_EQ(selectedNames(), QStringList({"t10"}));
    EXPECT_TRUE(client.selected.isEmpty()) << "only the user's selections are reported";
}

TEST_F(MVTreeViewTest, MovedInsertedAndRemovedChildrenTakeTheirRowsWithCellsAtTheirNewDepth) {
    const auto group = client.tree.add("g");
    const auto children = client.tree.addChildren("c", 2, group);
    client.tree.addChildren("t", 2);
    client.expanded = {"g"};
    show();
    ASSERT_EQ(rows(), QStringList({"g", "c0", "c1", "t0", "t1"}));
    const auto cellNames = [this] {
        QStringList names;
        for (std::int64_t row = 0; row < view->numberOfRows(); ++row) {
            // The names are read from the cells' labels, so comparing them with rows() finds a
            // cell left at the wrong row; "?" marks a row without a cell or label.
            const QWidget* cell = view->cellForItem(view->itemAtRow(row));
            const auto* label = cell ? cell->findChild<QLabel*>() : nullptr;
            names << (label ? label->text() : QStringLiteral("?"));
        }
        return names;
    };

    // The group's last child goes between the top-level items.
    auto& inGroup = client.tree.children[group.get()];
    // Both references stay good through the edits below, since inserting into a std::map does not
    // move its other values.
    auto& top = client.tree.children[nullptr];
    inGroup.pop_back();
    top.insert(top.begin() + 2, children[1]);
    // The top level goes from g, t0, t1 to g, t0, c1, t1. The move names the old place, index 1 in
    // the group, and the new one, index 2 at the top level.
    view->moveItemAtIndex(1, group, 2, nullptr);
    EXPECT_EQ(rows(), QStringList({"g", "c0", "t0", "c1", "t1"}));
    EXPECT_EQ(cellNames(), rows());
    EXPECT_EQ(view->levelForCellForItem(children[1]), 0);
    // The client's margin is 4 + 20 * level, so a cell kept from inside the group would still show
    // 24.
    EXPECT_EQ(view->cellForItem(children[1])->layout()->contentsMargins().left(), 4) << "made again at its new depth";

    inGroup.insert(inGroup.begin(), std::make_shared<NamedItem>("n"));
    view->insertItemsAtIndexes({0}, group);
    // Index 1 at the top level is t0, although it stands in row 3 after g, n and c0.
    top.erase(top.begin() + 1);
    view->deleteItemsAtIndexes({1}, nullptr);
    EXPECT_EQ(rows(), QStringList({"g", "n", "c0", "c1", "t1"}));
    EXPECT_EQ(cellNames(), rows());
    EXPECT_EQ(view->parentForItem(view->itemAtRow(1)), group);
}

TEST_F(MVTreeViewTest, TheLastSelectedRowCannotBeDeselectedAndALockedRowNotSelected) {
    client.tree.addChildren("t", 5);
    view->setAllowsMultipleSelection(true);
    show();
    clickRow(0);
    clickRow(1);
    EXPECT_EQ(selectedNames(), QStringList({"t0", "t1"}));
    EXPECT_EQ(client.selected, QStringList({"t0", "t1"}));
    // With multiple selection on, a plain click toggles: clicks on rows 0 and 1 add up, and a
    // second one on row 1 takes only that row out.
    clickRow(1);
    EXPECT_EQ(selectedNames(), QStringList({"t0"}));
    EXPECT_EQ(client.deselected, QStringList({"t1"}));
    clickRow(0);
    EXPECT_EQ(selectedNames(), QStringList({"t0"})) << "the last selected row stays";

    // The client answers null for a locked name in treeViewWillSelectRowForItem, and the selection
    // must then stay as it was.
    client.locked = {"t3"};
    clickRow(3);
    EXPECT_EQ(selectedNames(), QStringList({"t0"}));

    view->setAllowsMultipleSelection(false);
    clickRow(2);
    EXPECT_EQ(selectedNames(), QStringList({"t2"}));
    // Control-click is the usual way to deselect a row, so the rule of the last selected row is
    // tried with it as well.
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), QStringList({"t2"}));
}

TEST_F(MVTreeViewTest, EachStepOfADragProposesADropByQuarterRowAndLevel) {
    const auto group = client.tree.add("g");
    client.tree.addChildren("c", 2, group);
    client.tree.add("t");
    client.expanded = {"g"};
    show();
    ASSERT_EQ(rows(), QStringList({"g", "c0", "c1", "t"}));
    ASSERT_EQ(rowRect(1).height(), 47);
    // Points are in the viewport and the proposals are {item, child index}, with "-" for the top
    // level and -1 for onto the item. A row is 47 high, so its quarters end at 11.75, 23.5 and
    // 35.25. At y = 120 the pointer is 26 into c1's row (94 to 141), in the third quarter, where x
    // chooses the level: 15 still gives the top level, 16 the group. The four rows end at 188, so
    // 200 is below them.
    const struct {
        QPoint at;
        TreeViewClient::Drop proposal;
    } cases[] = {
        {{100, 10}, {"-", 0}},   // the top quarter of the first row: before it
        {{100, 20}, {"g", -1}},  // onto the first row
        {{0, 30}, {"g", 0}},     // between the group and its first child: always inside
        {{100, 30}, {"g", 0}},
        {{100, 40}, {"c0", -1}},  // the bottom quarter of a row: onto the next
        {{10, 120}, {"-", 1}},    // after the group's last child, at the top level
        {{15, 120}, {"-", 1}},
        {{16, 120}, {"g", 2}},    // or as its last child
        {{100, 120}, {"g", 2}},
        {{100, 200}, {"-", -1}},  // onto nothing below the last row
    };
    for (const auto& c : cases) {
        client.proposals.clear();
        client.drops.clear();
        const QPoint start(200, rowRect(3).center().y());
        // Every case starts a new drag from row "t"; the client accepts drops without changing its
        // tree, so the rows are the same each time.
        hold(start);
        ASSERT_TRUE(view->itemDragged());
        move(c.at);
        // One move has to give exactly one proposal, and the drop below has to repeat it.
        ASSERT_EQ(client.proposals.size(), 1u) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(client.proposals[0], c.proposal) << c.at.x() << "," << c.at.y();
        // The client draws an insertion's line from x = 10 across the view.
        ASSERT_TRUE(view->lineView());
        EXPECT_EQ(view->lineView()->isVisibleTo(view), c.proposal.childIndex >= 0);
        if (c.proposal.childIndex >= 0) {
            // The client asks for a line as wide as the view starting at x = 10; the expected line
            // ends at the view's right edge and is therefore 10 narrower.
            EXPECT_EQ(view->lineView()->geometry(), QRect(10, 0, view->width() - 10, 4));
        }
        release(c.at);
        ASSERT_EQ(client.drops.size(), 1u);
        EXPECT_EQ(client.drops[0], c.proposal);
        EXPECT_FALSE(view->itemDragged());
    }

    // A drag whose pointer never moves drops nothing, whatever the last drag proposed.
    client.drops.clear();
    hold(QPoint(200, 20));
    release(QPoint(200, 20));
    EXPECT_TRUE(client.drops.empty());
}

TEST_F(MVTreeViewTest, ADragDimsTheSelectionCarriesItsCountAndEscapeOrALostFocusDropsNothing) {
    client.tree.addChildren("t", 6);
    view->setAllowsMultipleSelection(true);
    show();
    for (int row : {1, 2, 4}) clickRow(row);
    ASSERT_EQ(selectedNames(), QStringList({"t1", "t2", "t4"}));
    // The table needs the keyboard focus, or the second pass would have none to lose.
    view->treeTableView()->setFocus();

    // Both ways of cancelling run on the same view, so the second pass also shows that the first
    // left it ready for another drag.
    for (const bool byEscape : {true, false}) {
        hold(rowRect(2).center());
        ASSERT_TRUE(view->cellImageView());
        EXPECT_DOUBLE_EQ(opacityOf(view->cellImageView()), 0.5);
        const auto* count = view->cellImageView()->findChild<QLabel*>();
        ASSERT_TRUE(count);
        EXPECT_EQ(count->text(), QStringLiteral("3"));
        for (int row : {1, 2, 4}) EXPECT_DOUBLE_EQ(opacityOf(view->cellForItem(view->itemAtRow(row))), 0.5);
        EXPECT_DOUBLE_EQ(opacityOf(view->cellForItem(view->itemAtRow(3))), 1.0);
        // The drag is moved first so that a proposal exists; cancelling has to discard it.
        move(QPoint(100, rowRect(5).top() + 30));
        EXPECT_FALSE(client.proposals.empty());
        EXPECT_FALSE(view->treeTableView()->userInteractionEnabled());

        if (byEscape) {
            QTest::keyClick(view->treeTableView(), Qt::Key_Escape);
        } else {
            QWidget elsewhere(&window);
            elsewhere.setFocusPolicy(Qt::StrongFocus);
            elsewhere.show();
            // Taking the focus away from the table is what ends the drag here.
            elsewhere.setFocus();
        }
        EXPECT_FALSE(view->itemDragged()) << (byEscape ? "Escape" : "focus");
        EXPECT_FALSE(view->cellImageView());
        EXPECT_FALSE(view->lineView());
        EXPECT_TRUE(view->treeTableView()->userInteractionEnabled());
        for (int row : {1, 2, 4}) EXPECT_DOUBLE_EQ(opacityOf(view->cellForItem(view->itemAtRow(row))), 1.0);
        // The button comes up only after the drag was cancelled, and this late release must
        // neither drop nor change the selection.
        release(rowRect(5).center());
        EXPECT_TRUE(client.drops.empty());
        EXPECT_EQ(selectedNames(), QStringList({"t1", "t2", "t4"}));
        view->treeTableView()->setFocus();
    }
}

TEST_F(MVTreeViewTest, InSingleSelectionDraggingAnotherRowSelectsThePressedOne) {
    client.tree.addChildren("t", 4);
    // With this flag the client drags the last selected item and falls back to the pressed one.
    // Getting t2 below therefore means that t0 was no longer selected when the client was asked.
    client.dragSelected = true;
    show();
    clickRow(0);
    client.selected.clear();
    hold(rowRect(2).center());
    EXPECT_EQ(TreeTestItems::nameOf(view->itemDragged()), QStringLiteral("t2"));
    EXPECT_EQ(client.selected, QStringList({"t2"}));
    // The pressed row is reported to the delegate as selected, yet during the drag the view lists
    // no selected rows.
    EXPECT_TRUE(selectedNames().isEmpty());
    EXPECT_DOUBLE_EQ(opacityOf(view->cellForItem(view->itemAtRow(0))), 1.0);
    release(rowRect(2).center());
}

// The whole gesture as a user makes it: a 40-row tree, a row held and dragged
// into the bottom sixth, where the table scrolls frame by frame to its end,
// and dropped there. The window mid-drag is kept beside the test's log as
// "TreeViewDrag.mid-drag.png".
TEST_F(MVTreeViewTest, ARowDraggedToTheBottomScrollsTheTableToItsEndAndDropsThere) {
    client.tree.addChildren("t", 40);
    show();
    clickRow(2);
    hold(rowRect(2).center());
    const int height = viewport()->height();
    const QPoint low(150, height - 10);
    // The pointer first rests in the middle, outside the scrolling zone. In a 400-pixel viewport
    // the bottom sixth begins near 333, and low is at 390.
    move(QPoint(150, height / 2));
    move(low);
    EXPECT_GT(view->scrollRate(), 0.0);
    const int end = view->treeTableView()->verticalScrollBar()->maximum();
    ASSERT_GT(end, 0);
    const std::size_t proposed = client.proposals.size();
    int frames = 0;
    int last = offset();
    // The limit on frames ends the loop even if the table never reaches its end. No pointer event
    // is sent inside it, so all movement comes from the clock.
    while (offset() < end && frames < 1000) {
        MediaClock::advance(MVTreeView::ScrollFrameInterval);
        ++frames;
        ASSERT_GT(offset(), last) << "scrolls every frame while the pointer rests";
        last = offset();
    }
    EXPECT_EQ(offset(), end);
    // The snapshot follows the pointer, centred, half-transparent.
    ASSERT_TRUE(view->cellImageView());
    EXPECT_EQ(view->cellImageView()->geometry().center().y(), low.y());
    EXPECT_NEAR(view->cellImageView()->geometry().center().x(), viewport()->width() / 2, 1);
    EXPECT_DOUBLE_EQ(opacityOf(view->cellImageView()), 0.5);
    EXPECT_DOUBLE_EQ(opacityOf(view->cellForItem(view->itemAtRow(2))), 0.5);
    // The proposal followed the content under the resting pointer, down to
    // the last row's bottom quarter: onto nothing below it.
    EXPECT_GT(client.proposals.size(), proposed + 10);
    // With a 400-pixel viewport the end is 40 * 47 - 400 = 1480. The pointer at 390 is then over
    // content position 1870, which is 37 into the last row (from 1833) and past its third quarter
    // at 35.25.
    EXPECT_EQ(client.proposals.back(), (TreeViewClient::Drop{"-", -1}));
    window.repaint();
    (void)window.grab().save(QStringLiteral("TreeViewDrag.mid-drag.png"));

    // The last row's third quarter: after it, at the top level.
    const QPoint drop(150, 39 * 47 + 30 - offset());
    move(drop);
    release(drop);
    ASSERT_EQ(client.drops.size(), 1u);
    // Index 40 is one past t39, the end of the top-level list.
    EXPECT_EQ(client.drops[0], (TreeViewClient::Drop{"-", 40}));
    EXPECT_EQ(view->scrollRate(), 0.0);
    // The table stops scrolling and takes input again.
    MediaClock::advance(1.0);
    // A whole second later the offset is unchanged, so no scroll frame outlived the drop; the
    // pending count below confirms that no timer did either.
    EXPECT_EQ(offset(), end);
    EXPECT_TRUE(view->treeTableView()->userInteractionEnabled());
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
}

}  // namespace
