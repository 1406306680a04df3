// The font size pop-up bound to a real text tool's size, its list opened as
// the main view's panel.
#include "FontPickerFixtures.h"

#include "app/panels/text/MVFontSizeListTableViewController.h"
#include "app/panels/text/MVFontSizePopUpButton.h"
#include "app/panels/text/MVFontStyleView.h"
#include "app/panels/text/MVFontToggleButton.h"
#include "engine/properties/KivProperty.h"

#include <QListWidget>
#include <QScrollBar>

namespace {

using fontpickerfixtures::FontPickerTest;

// Checks the size pop-up against the tool's size property: a test sets the size, opens the list by
// pressing the button and reads the marked row, or chooses a size and reads the property back. The
// list is taken as open only when it is visible and is also the app's presented panel. A press
// works as a switch, so each opening has to start from a closed list.
class MVFontSizePopUpButtonTest : public FontPickerTest {
protected:
    void SetUp() override {
        FontPickerTest::SetUp();
        button = new MVFontSizePopUpButton(&window);
        button->setPropertyName(KivTextTool::FontSizeKey);
        button->move(400, 20);
        button->show();
        // Comes after the base SetUp, because the property belongs to the tool made there.
        button->configureFromProperty(properties()->propertyForKey(KivTextTool::FontSizeKey));
    }
    MVFontSizeListTableViewController* openList() {
        press(button);
        settle();
        MVFontSizeListTableViewController* list = button->popoverController();
        return list && list->isVisible() && app->presentedPanel() == list ? list : nullptr;
    }
    static QStringList rows(const QListWidget& table) {
        QStringList texts;
        for (int row = 0; row < table.count(); ++row) texts << table.item(row)->text();
        return texts;
    }

    MVFontSizePopUpButton* button = nullptr;
};

TEST_F(MVFontSizePopUpButtonTest, TheListMarksAndCentresTheCurrentSizeOrNothingForASizeItDoesNotList) {
    // The list has 18 and 24 but not 20, so 20 must mark nothing, not the nearest size. The 9 is
    // the first row, where scrolling cannot bring it to the middle.
    const struct {
        int size;
        const char* marked;
    } cases[] = {{24, "24"}, {20, nullptr}, {9, "9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Set while the list is closed, so each round tests what the list reads when it opens.
        properties()->setInteger(c.size, KivTextTool::FontSizeKey);
        MVFontSizeListTableViewController* list = openList();
        ASSERT_TRUE(list);
        const QListWidget& table = *list->tableView();
        EXPECT_EQ(rows(table), QStringList({"9", "10", "11", "12", "13", "14", "18", "24", "36", "48", "64", "144",
                                            "288"}));
        if (!c.marked) {
            EXPECT_EQ(table.currentItem(), nullptr);
            EXPECT_TRUE(table.selectedItems().isEmpty());
            // With no row to centre on, the list starts at its top, even though the round before
            // may have scrolled it for 24.
            EXPECT_EQ(table.verticalScrollBar()->value(), 0);
        } else {
            ASSERT_NE(table.currentItem(), nullptr);
            EXPECT_EQ(table.currentItem()->text(), c.marked);
            EXPECT_EQ(table.selectedItems().size(), 1);
            // In the middle of the table, unless the top of the list holds it at the top.
            const QRect row = table.visualItemRect(table.currentItem());
            const int middle = table.viewport()->height() / 2;
            // A scrolled table must have the row within 2 pixels of its middle. One still at the
            // top, as for 9, can only have the row at or above the middle.
            if (table.verticalScrollBar()->value() > 0) EXPECT_NEAR(row.center().y(), middle, 2);
            else EXPECT_LE(row.center().y(), middle);
        }
        if (c.size == 24) keepScreenshot(QStringLiteral("size-list"));
        // A second press closes the list and opens nothing.
        press(button);
        settle();
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(app->presentedPanel(), nullptr);
    }
}

TEST_F(MVFontSizePopUpButtonTest, ChoosingASizeWritesItAndClosesTheList) {
    MVFontSizeListTableViewController* list = openList();
    ASSERT_TRUE(list);
    QListWidget& table = *list->tableView();
    QListWidgetItem* largest = table.item(table.count() - 1);
    ASSERT_EQ(largest->text(), "288");
    // The last row may lie below the visible part, and visualItemRect() gives a point that can be
    // clicked only once the row has been scrolled into view.
    table.scrollToItem(largest);
    // Item views take mouse events on their viewport, and the row's rectangle is in the viewport's
    // coordinates. The checks follow without settle(), so writing and closing both happen within
    // the click.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, table.visualItemRect(largest).center());
    EXPECT_EQ(properties()->floatForKey(KivTextTool::FontSizeKey), 288.0f);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(app->presentedPanel(), nullptr);
}

TEST_F(MVFontSizePopUpButtonTest, OpeningClosesAnotherPanelAndTheListsStyleRowIsBoundToTheTool) {
    QWidget other;
    other.setFixedSize(100, 100);
    app->presentPanel(&other, nullptr);
    MVFontSizeListTableViewController* list = openList();
    ASSERT_TRUE(list);
    EXPECT_FALSE(other.isVisible());
    MVFontStyleView* style = list->fontStyleView();
    EXPECT_EQ(style->familyName(), "DejaVu Sans");
    press(style->boldButton());
    // The fixture starts the tool on "Book", so the press in the list's style row has to reach the
    // tool's own typeface.
    EXPECT_EQ(tool->fontTypeface(), "Bold");
}

TEST_F(MVFontSizePopUpButtonTest, WithoutAPropertyTheListMarksNothingAndAChoiceOnlyClosesIt) {
    button->unconfigure();
    MVFontSizeListTableViewController* list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tableView()->currentItem(), nullptr);
    // The tool still has its size after the button is unbound, so comparing with this value shows
    // that the choice of 48 did not reach it.
    const float before = properties()->floatForKey(KivTextTool::FontSizeKey);
    button->didSelectSize(QStringLiteral("48"));
    EXPECT_EQ(properties()->floatForKey(KivTextTool::FontSizeKey), before);
    EXPECT_FALSE(list->isVisible());
}

}  // namespace
