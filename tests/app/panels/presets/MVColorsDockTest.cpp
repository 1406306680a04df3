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

namespace {

class MVColorsDockTest : public colorfixtures::ColorTest {
protected:
    void SetUp() override {
        ColorTest::SetUp();
        dock = new MVColorsDockController(&window);
        dock->setGeometry(0, 0, 80, 600);
        dock->show();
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

}  // namespace
