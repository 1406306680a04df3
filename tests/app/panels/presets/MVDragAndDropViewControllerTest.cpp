// Dragging preset items in a browser with the mouse: moves, deletes by
// dragging out, and the drags that must change nothing.
#include "app/panels/presets/MVDroppedPositionBundle.h"
#include "tests/app/panels/presets/PresetViewFixtures.h"

#include <QKeyEvent>

namespace {

using presetviewfixtures::PresetViewTest;

class DragTest : public PresetViewTest {
protected:
    void SetUp() override {
        PresetViewTest::SetUp();
        showBrowser(320 + 20, 700);
        before = names(12);
        ASSERT_EQ(before.size(), 12);
    }
    QStringList reordered(std::initializer_list<int> order) const {
        QStringList result;
        for (int i : order) result << before[i];
        return result;
    }
    QStringList before;
};

TEST_F(DragTest, AnItemDroppedLaterLandsBeforeTheItemItWasDroppedInFrontOf) {
    // Item 0 over the left half of item 3.
    dragTo(0, across(3, 0.25));
    EXPECT_EQ(names(5), reordered({1, 2, 0, 3, 4}));
    EXPECT_TRUE(group()->canSave());
    // Item 4 over the right half of item 1: it lands after item 1.
    before = names(12);
    dragTo(4, across(1, 0.75));
    EXPECT_EQ(names(5), reordered({0, 1, 4, 2, 3}));
    // And the grid shows the group as it is now.
    EXPECT_EQ(browser->presetViewerController()->itemAtRow(2), group()->itemAtIndex(2));
}

TEST_F(DragTest, DropsOverItselfOrTheGapsBesideItChangeNothing) {
    const struct {
        const char* where;
        int row;
        double fraction;
    } cases[] = {
        {"over itself", 2, 0.5},
        {"the gap right after it", 3, 0.25},
        {"the gap right before it", 1, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        dragTo(2, across(c.row, c.fraction));
        EXPECT_EQ(names(12), before);
        EXPECT_FALSE(group()->isGroupChanged());
    }
}

TEST_F(DragTest, DraggingOutDeletesAndComingBackBeforeTheReleaseDoesNot) {
    const int count = int(group()->count());
    const QPoint outside(viewport()->width() / 2, viewport()->height() + 100);
    // Out and back over itself: nothing changes.
    lift(1);
    moveTo(pointerFor(outside));
    EXPECT_TRUE(grid()->draggedOut());
    moveTo(pointerFor(across(1, 0.5)));
    EXPECT_FALSE(grid()->draggedOut());
    release(pointerFor(across(1, 0.5)));
    EXPECT_EQ(names(12), before);
    // Out and released there: the item is gone.
    dragTo(1, outside);
    EXPECT_EQ(group()->count(), count - 1);
    EXPECT_EQ(names(3), reordered({0, 2, 3}));
    EXPECT_FALSE(grid()->draggedIndexPath().has_value());
    EXPECT_EQ(browser->representationView()->isVisible(), false);
}

TEST_F(DragTest, APressWithoutAMoveDropsNothingEvenAfterAnotherDrag) {
    dragTo(0, across(3, 0.25));
    before = names(12);
    lift(2);
    EXPECT_TRUE(browser->isDragging());
    release(cell(2).center());
    EXPECT_EQ(names(12), before);
    // A press released before it is held long enough lifts nothing either.
    send(viewport(), QEvent::MouseButtonPress, cell(4).center());
    MediaClock::advance(0.1);
    EXPECT_FALSE(browser->isDragging());
    release(cell(4).center());
    EXPECT_EQ(names(12), before);
}

TEST_F(DragTest, ACancelledDragDropsNothing) {
    const int count = int(group()->count());
    const QPoint outside(viewport()->width() / 2, viewport()->height() + 100);
    // Escape while the item is out of the viewer.
    lift(1);
    moveTo(pointerFor(outside));
    ASSERT_EQ(browser->droppedBundle()->mode, MVDroppedBundle::Delete);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &escape);
    EXPECT_FALSE(browser->isDragging());
    release(pointerFor(outside));
    EXPECT_EQ(group()->count(), count);
    // The screen hidden while a move is pending.
    lift(0);
    moveTo(pointerFor(across(3, 0.25)));
    ASSERT_EQ(browser->droppedBundle()->mode, MVDroppedBundle::Move);
    browser->hide();
    EXPECT_FALSE(browser->isDragging());
    EXPECT_EQ(names(12), before);
    EXPECT_FALSE(grid()->insertHelper());
}

TEST_F(DragTest, TheMarkersShowWhereTheItemWouldLand) {
    lift(0);
    moveTo(pointerFor(across(3, 0.25)));
    ASSERT_TRUE(grid()->insertHelper());
    EXPECT_TRUE(grid()->insertHelper()->isVisible());
    // Centred in the gap before item 3, as high as the cell.
    const QRect bar = grid()->insertHelper()->geometry();
    EXPECT_EQ(bar.height(), cell(3).height());
    EXPECT_NEAR(bar.center().x() + 0.5, (cell(2).right() + 1 + cell(3).left()) / 2.0, 1.0);
    // An item of the viewer never shows the replace frame, even over the middle of a cell.
    moveTo(pointerFor(across(4, 0.45)));
    EXPECT_TRUE(!grid()->replaceHelper() || !grid()->replaceHelper()->isVisible());
    release(pointerFor(across(4, 0.45)));
    EXPECT_FALSE(grid()->insertHelper());
}

TEST_F(DragTest, AnItemFromElsewhereReplacesOverTheMiddleAndInsertsInTheGaps) {
    // The viewer as the drop target of an item that did not come out of it.
    const auto item = KivColorPresetItem::initWithRed(0.1, 0.2, 0.3);
    const auto over = [&](int row, double fraction) {
        const QRect frame(across(row, fraction) - QPoint(25, 25), QSize(50, 50));
        return grid()->didMoveItem(item, frame);
    };
    auto middle = over(2, 0.5);
    ASSERT_TRUE(middle);
    EXPECT_FALSE(middle->insert);
    EXPECT_EQ(middle->indexPath, 2);
    EXPECT_TRUE(grid()->replaceHelper()->isVisible());
    EXPECT_EQ(grid()->replaceHelper()->geometry(), cell(2));
    auto left = over(2, 0.1);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->insert);
    EXPECT_EQ(left->indexPath, 2);
    auto right = over(2, 0.9);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->indexPath, 3);
    grid()->stopDropping();
}

TEST(MVDragAndDropViewControllerHooks, AScreenWithoutHooksSaysWhichIsMissing) {
    MVDragAndDropViewController screen;
    try {
        (void)screen.draggableViewsArray();
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("draggableViewsArray in ")));
    }
    EXPECT_THROW((void)screen.droppablePresetContainer(), std::logic_error);
}

// A screen whose one drag source counts the hints it was asked to show.
class HintedScreen : public MVDragAndDropViewController, public MVDraggable {
public:
    std::vector<MVDroppable*> droppableViewsArray() const override { return {}; }
    std::vector<MVDraggable*> draggableViewsArray() const override {
        return {const_cast<MVDraggable*>(static_cast<const MVDraggable*>(this))};
    }
    std::shared_ptr<KivPresetContainer> droppablePresetContainer() const override { return nullptr; }
    QWidget* draggableWidget() override { return this; }
    bool canDragAtPoint(QPoint) override { return false; }
    QWidget* representationViewAtPoint(QPoint) override { return nullptr; }
    std::shared_ptr<KivPresetItem> dataItemAtPoint(QPoint) override { return nullptr; }
    void showInfo() override { ++hints; }
    int hints = 0;
};

TEST_F(PresetViewTest, TheDragHintShowsOnFivePresentationsASecondAfterEach) {
    HintedScreen screen;
    for (int presentation = 0; presentation < 6; ++presentation) {
        static_cast<MVDragAndDropViewController&>(screen).showInfo();
        EXPECT_EQ(screen.hints, std::min(presentation, 5));
        MediaClock::advance(1.0);
    }
    EXPECT_EQ(screen.hints, 5);
    // Switched off, it shows no more even with presentations left.
    MVSettings::setInteger(3, MVSettingCountDraggingInfoKey);
    MVSettings::setBool(false, MVSettingShowDraggingInfoKey);
    static_cast<MVDragAndDropViewController&>(screen).showInfo();
    MediaClock::advance(1.0);
    EXPECT_EQ(screen.hints, 5);
}

}  // namespace
