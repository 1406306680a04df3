// The font row of a table page bound to a real text tool: the font list is
// pushed on the page's navigation stack.
#include "FontPickerFixtures.h"

#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVNavigationController.h"
#include "app/controls/MVTableViewController.h"
#include "app/panels/text/MVFontTableViewCell.h"

#include <QLabel>

namespace {

using fontpickerfixtures::FontPickerTest;

// Each test gets a real navigation stack whose root is a table page with the font row in it. The
// row is bound to the text tool's properties, so a click on it goes through the stack and a choice
// comes back through the tool to the row's label. The tests read both ends: the list now on top,
// and the text and font of the label.
class MVFontTableViewCellTest : public FontPickerTest {
protected:
    void SetUp() override {
        FontPickerTest::SetUp();
        navigation = new MVNavigationController(&window);
        navigation->setGeometry(0, 0, 420, 700);
        page = new MVTableViewController;
        navigation->pushViewController(page, false);
        cell = new MVFontTableViewCell(QStringLiteral("Font"));
        // The binding below names the family alone; the typeface half of a label such as "DejaVu
        // Sans - Book" comes through this second name, so it is set before the row is configured.
        cell->setProperty2Name(KivTextTool::FontTypefaceObjectName);
        page->addRow(page->addSection(), cell);
        navigation->show();
        page->reloadData();
        cell->configureFromProperty(KivObjectBinding{KivTextTool::FontFamilyObjectName, properties()});
    }
    MVArrayTableController* top() const {
        return dynamic_cast<MVArrayTableController*>(navigation->topViewController());
    }
    // Clicks the row of the top list with that title; false when it has none.
    [[nodiscard]] bool choose(const QString& title) {
        MVArrayTableController* list = top();
        // A top controller that is no array table gives a null list, which ends the loop before
        // its first pass and makes the result false.
        for (int row = 0; list && row < list->numberOfRowsInSection(0); ++row)
            if (list->itemAtIndexPath(0, row).value("title") == title) {
                click(list->cellAt(0, row));
                settle();
                // Returns straight after the click, since the click may have changed the stack and
                // the loop must not go on over the old list.
                return true;
            }
        return false;
    }

    MVNavigationController* navigation = nullptr;
    MVTableViewController* page = nullptr;
    MVFontTableViewCell* cell = nullptr;
};

TEST_F(MVFontTableViewCellTest, TheRowPushesTheFontListAndShowsEachChoiceAtOnce) {
    EXPECT_EQ(cell->detailLabel()->text(), "DejaVu Sans - Book");
    EXPECT_EQ(cell->detailLabel()->font().family(), "DejaVu Sans");
    click(cell);
    settle();
    MVArrayTableController* families = top();
    ASSERT_TRUE(families);
    ASSERT_EQ(families, cell->fontController());
    EXPECT_EQ(families->selectedUniqId(), "DejaVu Sans");

    ASSERT_TRUE(choose("DejaVu Serif"));
    EXPECT_EQ(cell->detailLabel()->text(), "DejaVu Serif - Book");
    EXPECT_EQ(cell->detailLabel()->font().family(), "DejaVu Serif");
    ASSERT_NE(top(), families);
    // Choosing a family pushes a second list, and its entries are identified by font name
    // ("DejaVuSerif"), not by the title shown in the row ("Book").
    EXPECT_EQ(top()->selectedUniqId(), "DejaVuSerif");
    ASSERT_TRUE(choose("Bold Italic"));
    EXPECT_EQ(top(), families);
    EXPECT_EQ(tool->fontTypeface(), "Bold Italic");
    EXPECT_EQ(cell->detailLabel()->text(), "DejaVu Serif - Bold Italic");
    EXPECT_EQ(cell->detailLabel()->font().styleName(), "Bold Italic");
}

TEST_F(MVFontTableViewCellTest, ADisabledRowOpensNothingAndNoFamilyShowsMixed) {
    cell->setEnabled(false);
    click(cell);
    settle();
    // The one controller left is the page that SetUp pushed.
    EXPECT_EQ(navigation->viewControllerCount(), 1);
    EXPECT_EQ(cell->fontController(), nullptr);
    tool->setFontFamily(std::nullopt);
    cell->updateDetailLabel();
    EXPECT_EQ(cell->detailLabel()->text(), "<Mixed>");
}

}  // namespace
