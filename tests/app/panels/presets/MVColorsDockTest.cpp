// The colours strip beside the canvas over the real colours library and
// tools: the redo setting, clicks on swatches, their frames and pressing
// feedback, and reloads when the group changes.
#include "ColorFixtures.h"

#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/panels/presets/MVColorCollectionCell.h"
#include "app/panels/presets/MVColorsCollectionController.h"
#include "app/panels/presets/MVColorsDockController.h"
#include "engine/properties/KivPresetGroup.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

class MVColorsDockTest : public colorfixtures::ColorTest {
protected:
    void SetUp() override {
        ColorTest::SetUp();
        dock = new MVColorsDockController(&window);
        dock->setGeometry(0, 0, 80, 600);
        dock->show();
        // The swatches come on the event loop's next turn.
        QCoreApplication::sendPostedEvents();
    }
    MVColorsCollectionController* swatches() const { return dock->collectionController(); }
    // The first swatch whose colour is not the paint tool's.
    int otherSwatch() const {
        const auto current = colorOf(*paint);
        for (int row = 0; row < static_cast<int>(swatches()->cells().size()); ++row) {
            const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(swatches()->cellForItem(row)->presetItem());
            if (colour && current && !colour->isEqualToColor(*current)) return row;
        }
        return -1;
    }
    // The names of the swatches' items, in the order shown.
    QStringList shownNames() const {
        QStringList result;
        for (const MVColorCollectionCell* cell : swatches()->cells()) result << cell->presetItem()->name();
        return result;
    }
    QStringList groupNames() const {
        QStringList result;
        const auto group = colors()->currentGroup();
        for (qsizetype i = 0; i < group->countInSection(0); ++i) result << group->itemAtIndex(i, 0)->name();
        return result;
    }
    // Holds the swatch of the row, drags it to a point of the swatches' viewport and lets go, as
    // the mouse does: the swatch under the pointer gets the events and passes them on.
    void dragSwatch(int row, QPoint to) {
        MVColorCollectionCell* cell = swatches()->cellForItem(row);
        const QPoint from = cell->rect().center();
        const auto send = [cell](QEvent::Type type, QPoint at) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(at), QPointF(cell->mapToGlobal(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(cell, &event);
        };
        send(QEvent::MouseButtonPress, from);
        MediaClock::advance(MVDragAndDropViewController::MinimumPressDuration);
        const QPoint target = cell->mapFrom(swatches()->viewport(), to);
        send(QEvent::MouseMove, target);
        send(QEvent::MouseButtonRelease, target);
    }
    MVColorsDockController* dock = nullptr;
};

TEST_F(MVColorsDockTest, TheRedoSettingShowsTheRedoButtonAndLiftsTheSwatchesByFiftyAtOnce) {
    EXPECT_TRUE(dock->redoButton()->isHidden());
    EXPECT_EQ(swatches()->geometry().bottom() + 1, dock->height());
    EXPECT_TRUE(dock->undoButton()->showPopover());

    MVSettings::setBool(true, MVSettingShowRedoKey);
    dock->showRedo(MVSettings::boolForKey(MVSettingShowRedoKey));
    EXPECT_EQ(swatches()->geometry().bottom() + 1, dock->height() - 50);
    EXPECT_FALSE(dock->redoButton()->isHidden());
    EXPECT_TRUE(dock->redoButton()->redo());
    EXPECT_FALSE(dock->redoButton()->showPopover());
    EXPECT_FALSE(dock->undoButton()->showPopover());

    // A dock made with the setting on starts that way.
    MVColorsDockController fresh;
    fresh.resize(80, 600);
    EXPECT_EQ(fresh.containerViewBottom(), 50);
}

TEST_F(MVColorsDockTest, AClickOnASwatchGivesItsColourToThePaintToolAndMovesTheFrame) {
    ASSERT_GT(swatches()->cells().size(), 10u);
    const int row = otherSwatch();
    ASSERT_GE(row, 0);
    MVColorCollectionCell* cell = swatches()->cellForItem(row);
    const auto swatch = std::dynamic_pointer_cast<KivColorPresetItem>(cell->presetItem());
    EXPECT_FALSE(cell->itemSelected());
    EXPECT_EQ(cell->tag(), swatch->uniqId());

    QTest::mousePress(cell, Qt::LeftButton, {}, {10, 10});
    EXPECT_DOUBLE_EQ(cell->swatchOpacity(), 0.5);
    QTest::mouseRelease(cell, Qt::LeftButton, {}, {10, 10});
    EXPECT_DOUBLE_EQ(cell->swatchOpacity(), 1.0);

    const auto colour = colorOf(*paint);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->isEqualToColor(*swatch));
    EXPECT_NE(colour, swatch);  // the tool holds a copy
    // The eraser shares it; the frame moved to the swatch.
    const auto eraser = tools->toolByType(4);
    ASSERT_NE(eraser, nullptr);
    EXPECT_EQ(eraser->color(), paint->color());
    EXPECT_TRUE(cell->itemSelected());
    EXPECT_FALSE(cell->selectionView()->isHidden()) << (swatches()->cellForItem(row) == cell);
}

TEST_F(MVColorsDockTest, AClickDuringAToolGestureChangesNothing) {
    const auto before = paint->color();
    KivProcessingManager::sharedInstance().toolGestureStarted();
    QTest::mouseClick(swatches()->cellForItem(otherSwatch()), Qt::LeftButton, {}, {10, 10});
    KivProcessingManager::sharedInstance().toolGestureEnded();
    EXPECT_EQ(paint->color(), before);
}

TEST_F(MVColorsDockTest, AChangeOfTheCurrentGroupReloadsEverySwatchAndOtherGroupsLeaveTheFramesAlone) {
    const auto container = colors();
    const auto first = container->currentGroup();
    ASSERT_EQ(swatches()->cells().size(), static_cast<std::size_t>(first->countInSection(0)));
    // Another group's selection report leaves the frames as they are.
    swatches()->cellForItem(0)->setItemSelected(true);
    int stray = 0;
    NotificationCenter::defaultCenter()->postNotificationName(KivPresetGroup::SelectionNotification, &stray);
    EXPECT_TRUE(swatches()->cellForItem(0)->itemSelected());

    container->createEmptyGroup();
    ASSERT_NE(container->currentGroup(), first);
    EXPECT_EQ(swatches()->cells().size(), static_cast<std::size_t>(container->currentGroup()->countInSection(0)));
    const auto added = KivColorPresetItem::colorWithRed(0.1, 0.9, 0.3);
    ASSERT_TRUE(container->currentGroup()->addItem(added));
    ASSERT_FALSE(swatches()->cells().empty());
    EXPECT_EQ(swatches()->cells().back()->presetItem(), added);
    // The swatch shows the stored colour, 0.1 kept as 26/255.
    EXPECT_EQ(swatches()->cells().back()->swatchColor().rgb(), qRgb(26, 230, 77));
}

// A dock reads the colours library only once shown, a turn later, and then
// shows the group as it is by then: a change made while it was hidden is not
// lost, and its swatches pick as those of a dock made shown.
TEST_F(MVColorsDockTest, TheSwatchesComeTheTurnAfterTheFirstShowWithTheGroupAsItIsThen) {
    MVColorsDockController late(&window);
    late.setGeometry(100, 0, 80, 600);
    MVColorsCollectionController* lateSwatches = late.collectionController();
    const auto container = colors();
    container->createEmptyGroup();
    const auto added = KivColorPresetItem::colorWithRed(0.1, 0.9, 0.3);
    ASSERT_TRUE(container->currentGroup()->addItem(added));
    EXPECT_FALSE(lateSwatches->isLoaded());
    EXPECT_TRUE(lateSwatches->cells().empty());

    late.show();
    EXPECT_TRUE(lateSwatches->cells().empty());
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(lateSwatches->isVisible());
    ASSERT_EQ(lateSwatches->cells().size(), 1u);
    MVColorCollectionCell* cell = lateSwatches->cellForItem(0);
    EXPECT_EQ(cell->presetItem(), added);
    EXPECT_TRUE(cell->isVisible());
    QTest::mouseClick(cell, Qt::LeftButton, {}, {10, 10});
    const auto colour = colorOf(*paint);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->isEqualToColor(*added));
    EXPECT_TRUE(cell->itemSelected());
}

}  // namespace

namespace {

TEST_F(MVColorsDockTest, ASwatchDraggedAmongTheOthersMovesThereWithoutColouringTheTool) {
    ASSERT_GT(swatches()->cells().size(), 6u);
    const QStringList before = groupNames();
    const auto colourBefore = colorOf(*paint);
    // Swatch 0 over the right half of swatch 3 lands after it.
    const QRect third = swatches()->cellFrameAt(3);
    dragSwatch(0, QPoint(third.left() + third.width() * 3 / 4, third.center().y()));
    QStringList expected = before;
    expected.move(0, 3);
    EXPECT_EQ(groupNames(), expected);
    EXPECT_EQ(shownNames(), expected);
    EXPECT_TRUE(colors()->currentGroup()->canSave());
    EXPECT_EQ(colorOf(*paint), colourBefore);

    // Over itself or the gaps beside it: nothing moves.
    const struct {
        const char* where;
        int row;
        int quarter;
    } still[] = {{"itself", 2, 2}, {"the gap after it", 3, 1}, {"the gap before it", 1, 3}};
    for (const auto& c : still) {
        SCOPED_TRACE(c.where);
        const QRect frame = swatches()->cellFrameAt(c.row);
        dragSwatch(2, QPoint(frame.left() + frame.width() * c.quarter / 4, frame.center().y()));
        EXPECT_EQ(groupNames(), expected);
    }
}

TEST_F(MVColorsDockTest, ASwatchDraggedOutOfTheColumnIsDeletedAndTheColumnShowsIt) {
    const QStringList before = groupNames();
    ASSERT_GT(before.size(), 3);
    // Dropped well to the left of the column.
    dragSwatch(1, QPoint(-200, swatches()->cellFrameAt(1).center().y()));
    QStringList expected = before;
    expected.removeAt(1);
    EXPECT_EQ(groupNames(), expected);
    EXPECT_EQ(shownNames(), expected);
}

}  // namespace
