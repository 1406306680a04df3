// The ready-made tree cell: its indentation, arrow, drop marks and buttons.
#include "app/panels/layers/treeview/MVTreeTableViewCell.h"
#include "app/panels/layers/treeview/MVTreeTableViewCellDelegate.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each entry is the action followed by the cell's title as read at the moment of the tap, so one
// list shows both the order of the calls and the cell they came from.
class Taps : public MVTreeTableViewCellDelegate {
public:
    void expandCellButtonTapped(MVTreeTableViewCell& cell) override { taps << "expand " + cell.titleLabel()->text(); }
    void infoCellTapped(MVTreeTableViewCell& cell) override { taps << "info " + cell.titleLabel()->text(); }
    QStringList taps;
};

TEST(MVTreeTableViewCellTest, ShowsItsLevelStateAndDropMarksAndPassesOnItsButtons) {
    MVTreeTableViewCell cell;
    cell.resize(240, 47);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    cell.initCellWithTitle(QStringLiteral("Layer 1"), 3, 2, true);
    EXPECT_EQ(cell.titleLabel()->text(), QStringLiteral("Layer 1"));
    EXPECT_EQ(cell.leftMargin(), 40);
    EXPECT_EQ(cell.expandButton()->text(), QStringLiteral("v"));
    // The same cell is set up a second time, so its margin has to fall from 40 back to 0 and its
    // arrow turn from "v" to ">".
    cell.initCellWithTitle(QStringLiteral("Group"), 0, 0, false);
    EXPECT_EQ(cell.leftMargin(), 0);
    EXPECT_EQ(cell.expandButton()->text(), QStringLiteral(">"));

    cell.visibleActiveLine(true, Qt::red, false);
    EXPECT_TRUE(cell.lineView()->isVisible());
    // The mark is 5 pixels high: at the bottom of the 47-pixel cell it starts at 47 - 5 = 42, at
    // the top it starts at 0.
    EXPECT_EQ(cell.lineView()->geometry(), QRect(0, 42, 240, 5));
    cell.visibleActiveLine(true, Qt::red, true);
    EXPECT_EQ(cell.lineView()->geometry(), QRect(0, 0, 240, 5));
    cell.visibleActiveLine(false, Qt::red, true);
    EXPECT_FALSE(cell.lineView()->isVisible());

    // The border is two pixels of blue inside the edge.
    cell.drawBorder(true);
    const QImage bordered = cell.grab().toImage();
    const int y = bordered.height() / 2;
    EXPECT_EQ(bordered.pixelColor(0, y), QColor(Qt::blue));
    EXPECT_EQ(bordered.pixelColor(1, y), QColor(Qt::blue));
    // The third pixel already has the background colour, which pins the border's width at two.
    EXPECT_EQ(bordered.pixelColor(2, y), QColor(59, 60, 64));
    cell.visibleActiveLine(true, Qt::red, true);
    cell.clearCell();
    EXPECT_FALSE(cell.hasBorder());
    EXPECT_FALSE(cell.lineView()->isVisible());
    // The border is checked in the pixels as well as through hasBorder(); y still fits because the
    // cell kept its size.
    EXPECT_EQ(cell.grab().toImage().pixelColor(0, y), QColor(59, 60, 64));

    Taps taps;
    cell.setDelegate(&taps);
    QTest::mouseClick(cell.expandButton(), Qt::LeftButton);
    QTest::mouseClick(cell.infoButton(), Qt::LeftButton);
    // The title "Group" also shows that clearCell() left the text alone.
    EXPECT_EQ(taps.taps, QStringList({"expand Group", "info Group"}));
}

}  // namespace
