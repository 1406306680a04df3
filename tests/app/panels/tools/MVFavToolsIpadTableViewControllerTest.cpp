// The favourite tools panel: its height, adding, restoring, renaming, reordering and removing.
#include "app/panels/tools/MVFavToolsIpadTableViewController.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivToolInterface.h"
#include "tests/app/panels/tools/ToolsFixtures.h"

#include <QApplication>
#include <QIcon>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using toolsfixtures::ToolsTest;

// Each test starts from the state ToolsTest sets up, with Paint active and no favourites kept, and
// reaches the panel by a real click on the column's button.
class MVFavToolsIpadTableViewControllerTest : public ToolsTest {
protected:
    // The same button closes a panel that is open, so call this once in a test and click
    // favButton() yourself to close or reopen. The column hands out the pointer and it stays
    // usable while the panel is hidden.
    MVFavToolsIpadTableViewController* openFavourites() {
        QTest::mouseClick(column->favButton(), Qt::LeftButton);
        return column->favToolsController();
    }
    // Reads the names from the panel's items rather than from the table's rows, so a caller can
    // check the stored order apart from what is drawn.
    QStringList favouriteNames(const MVFavToolsIpadTableViewController& list) const {
        QStringList names;
        for (const auto& item : list.items()) names << item->name();
        return names;
    }
};

TEST_F(MVFavToolsIpadTableViewControllerTest, TheHeightFollowsTheNumberOfFavouritesWithinItsBounds) {
    // The counts must rise from row to row, because the favourites added for one row stay for the
    // next. Ten favourites give 500, between the bounds; none or two stay at the floor of 300, and
    // 20 and 21 share the ceiling of 800.
    const struct {
        int favourites;
        int height;
    } cases[] = {{0, 300}, {2, 300}, {10, 500}, {20, 800}, {21, 800}};
    MVFavToolsIpadTableViewController* list = openFavourites();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    int added = 0;
    for (const auto& c : cases) {
        // Paint stays active, so each click adds the same tool again and equal favourites must
        // count separately. For the third row added goes from 2 to 10, which is eight clicks.
        for (; added < c.favourites; ++added) QTest::mouseClick(list->toolbarButton(), Qt::LeftButton);
        EXPECT_EQ(static_cast<int>(list->items().size()), c.favourites);
        EXPECT_EQ(list->size(), QSize(350, c.height)) << c.favourites;
    }
}

TEST_F(MVFavToolsIpadTableViewControllerTest, AddCurrentNeedsAToolWithABrush) {
    MVFavToolsIpadTableViewController* list = openFavourites();
    EXPECT_TRUE(list->toolbarButton()->isEnabled());
    // With no favourites there is nothing to rename, so editing stays off until one is added.
    EXPECT_FALSE(list->editButton()->isEnabled());
    // The tool changes while the panel is open. Closing and reopening before the button is read
    // means the test relies only on the panel refreshing when it is shown.
    activate(QStringLiteral("KivEyedropperTool"));
    QTest::mouseClick(column->favButton(), Qt::LeftButton);  // closes
    ASSERT_FALSE(list->isVisible());
    QTest::mouseClick(column->favButton(), Qt::LeftButton);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->toolbarButton()->text(), QStringLiteral("Add Current"));
    EXPECT_FALSE(list->toolbarButton()->isEnabled());
    // Called directly, past the disabled button: the action itself must refuse a tool without a
    // brush, since the button's state does not protect other callers.
    list->addCurrentAction();
    EXPECT_TRUE(list->items().empty());
}

TEST_F(MVFavToolsIpadTableViewControllerTest, ChoosingAFavouriteRestoresItAndClosesThePanel) {
    MVFavToolsIpadTableViewController* list = openFavourites();
    list->addCurrentAction();  // Paint
    // A different tool has to be active first, or restoring Paint would change nothing that can be
    // seen.
    activate(QStringLiteral("KivEraserTool"));
    QListWidget* table = list->tableView();
    ASSERT_EQ(table->count(), 1);
    // An item view takes its mouse events on the viewport, and visualItemRect() is in the
    // viewport's coordinates, so the click must be sent there and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0)).center());
    EXPECT_EQ(activeName(), QStringLiteral("Paint"));
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(button(QStringLiteral("Paint"))->isSelected());
}

TEST_F(MVFavToolsIpadTableViewControllerTest, RenameIsRefusedForForbiddenNames) {
    // The allowed name must stay last: after the loop the rename button is clicked with whatever
    // the field then holds.
    const struct {
        QString name;
        bool allowed;
    } cases[] = {{".hidden", false}, {"soft/round", false}, {"soft round\t", false}, {"", false},
                 {"a:b", false},     {"Soft Round 2", true}};
    MVFavToolsIpadTableViewController* list = openFavourites();
    list->addCurrentAction();
    // Edit mode changes what a click on a row means: it opens the rename dialog instead of
    // restoring the favourite.
    QTest::mouseClick(list->editButton(), Qt::LeftButton);
    ASSERT_TRUE(list->isEditing());
    EXPECT_EQ(list->toolbarButton()->text(), QStringLiteral("Tap Item To Rename"));
    EXPECT_FALSE(list->toolbarButton()->isEnabled());
    QListWidget* table = list->tableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0)).center());
    QDialog* dialog = list->renameDialog();
    ASSERT_NE(dialog, nullptr);
    // A modal loop would keep the click above from returning. The dialog is left open beside the
    // panel, and the test can go on to fill it in.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(list->isVisible());  // editing: no restore, no closing
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    auto* rename = dialog->findChild<QPushButton*>(QStringLiteral("renameButton"));
    ASSERT_TRUE(field && rename);
    for (const auto& c : cases) {
        // As pasted: a tab cannot be typed into the field.
        field->selectAll();
        // insert() replaces the text that selectAll() marked, so no name is mixed with the one
        // before it. For the empty name it simply deletes the selection.
        field->insert(c.name);
        EXPECT_EQ(rename->isEnabled(), c.allowed) << c.name.toStdString();
    }
    QTest::mouseClick(rename, Qt::LeftButton);
    // The new name must reach both the stored item and the row's text, which are separate copies
    // on the screen's side and the model's.
    EXPECT_EQ(favouriteNames(*list), QStringList{"Soft Round 2"});
    EXPECT_EQ(table->item(0)->text(), QStringLiteral("Soft Round 2"));
}

TEST_F(MVFavToolsIpadTableViewControllerTest, FavouritesAreReorderedAndRemovedThroughTheContextMenu) {
    MVFavToolsIpadTableViewController* list = openFavourites();
    list->addCurrentAction();
    activate(QStringLiteral("KivEraserTool"));
    list->addCurrentAction();
    const QStringList before = favouriteNames(*list);
    ASSERT_EQ(before.size(), 2);
    // The second favourite moves to the front: from before[0], before[1] to before[1], before[0].
    // The removal below counts on this new order.
    list->moveRow(1, 0);
    EXPECT_EQ(favouriteNames(*list), (QStringList{before[1], before[0]}));

    QListWidget* table = list->tableView();
    // The menu runs its own loop: its Remove is triggered from inside it.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a popup nothing is triggered, and the check on the remaining names below then
        // fails.
        if (!menu) return;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Remove")) action->trigger();
        // Closing ends the menu's loop even if no action was called Remove; otherwise the emit
        // below would not return.
        menu->close();
    });
    // Row 0 now holds before[1] after the move, so removing it must leave before[0]. The timer had
    // to be set before this line, which blocks while the menu is open.
    emit table->customContextMenuRequested(table->visualItemRect(table->item(0)).center());
    EXPECT_EQ(favouriteNames(*list), QStringList{before[0]});
    // The direct call must empty the items and the table together, and take the edit button back
    // to its disabled state.
    list->removeToolAtRow(0);
    EXPECT_TRUE(list->items().empty());
    EXPECT_EQ(table->count(), 0);
    EXPECT_FALSE(list->editButton()->isEnabled());
}

// A favourite's row shows its brush the way the brush library does, beside the tool's icon.
TEST_F(MVFavToolsIpadTableViewControllerTest, AFavouritesRowShowsItsBrushsThumbnail) {
    MVFavToolsIpadTableViewController* list = openFavourites();
    list->addCurrentAction();
    ASSERT_EQ(list->items().size(), 1u);
    const auto brush = list->items().front()->brush();
    ASSERT_NE(brush, nullptr);
    const int width = MVFavToolsIpadTableViewController::BrushThumbnailWidth;
    const int height = MVFavToolsIpadTableViewController::BrushThumbnailHeight;
    // The brush is asked for the size the row uses, so that both pictures are made from the same
    // rendering and differ by scaling at most.
    brush->setBigThumbnailSize(CGSizeMake(width, height));
    const QImage expected = brush->bigThumbnail().scaled(width, height).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());

    const QListWidgetItem* row = list->tableView()->item(0);
    const QSize shown = list->tableView()->iconSize();
    ASSERT_GE(shown.width(), MVFavToolsIpadTableViewController::ToolIconSide + width);
    // The pixmap may have more pixels than the icon's logical size. Converting it to ARGB32, like
    // the expected picture, lets the channels be compared directly.
    const QImage picture = row->icon().pixmap(shown).toImage().convertToFormat(QImage::Format_ARGB32);
    // The thumbnail fills the right end of the icon, so its width is scaled by the ratio of real
    // to logical pixels. If the picture is twice as wide as shown, the cut is 2 * width pixels
    // wide and starts that far from the right edge.
    const QImage part = picture.copy(picture.width() - width * picture.width() / shown.width(), 0,
                                     width * picture.width() / shown.width(), picture.height())
                            .scaled(width, height)
                            .convertToFormat(QImage::Format_ARGB32);
    // A pixel counts once, however many of its channels are off by more than 8. Fewer than a
    // fiftieth of the pixels, 2 percent, may differ.
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb a = part.pixel(x, y), b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                std::abs(qBlue(a) - qBlue(b)) > 8 || std::abs(qAlpha(a) - qAlpha(b)) > 8)
                ++differing;
        }
    // Rescaling may touch the edges; the picture itself is the brush's.
    EXPECT_LT(differing, width * height / 50);
    // Two blank pictures would also match, so the centre of the brush's picture must not be fully
    // transparent.
    EXPECT_NE(expected.pixel(width / 2, height / 2), qRgba(0, 0, 0, 0));
}
