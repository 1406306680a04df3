// The preset viewer: cell sizes from the width, the grid as laid out, clicks
// reported to the delegate and the selection mark.
#include "app/panels/presets/MVGenericPresetViewerCell.h"
#include "app/panels/presets/MVGenericPresetViewerDelegate.h"
#include "tests/app/panels/presets/PresetViewFixtures.h"

#include <QScrollBar>

namespace {

using presetviewfixtures::PresetViewTest;

// Checks the preset viewer first as plain arithmetic, through static functions that need no
// widget, then as a shown grid whose cell frames are measured and clicked. The grid tests depend
// on an exact viewport width, so they add the scroll bar's width to the widget and assert the
// result before comparing frames. Clicks reach the delegate as items, while the group's selection
// stays as it was.
struct SizeCase {
    double width;
    int viewMode;
    int columns;
    double cellWidth;
    double cellHeight;
};

// Three columns in 320 points leave 320 - 2 * 2 = 316 for the cells, so 316 / 3 - 0.001 = 105.332,
// and the height is that rounded to 105.
TEST(MVGenericPresetViewerSize, ColumnsFillTheRowWithTwoPointGaps) {
    const SizeCase cases[] = {
        {320, 0, 6, 51.6657, 52},  // 50 + 10/6 - 0.001
        {40, 0, 1, 39.999, 40},    // narrower than one cell: still one column
        {0, 1, 1, -0.001, 0},
        {320, 1, 3, 105.332, 105},
        {320, 2, 2, 158.999, 50},  // wide rows keep their height
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " mode " << c.viewMode);
        EXPECT_EQ(MVGenericPresetViewerController::columnsForWidth(c.width, c.viewMode), c.columns);
        const QSizeF size = MVGenericPresetViewerController::cellSizeForWidth(c.width, c.viewMode);
        // The widths in the table are rounded, so they are compared within 0.001; the heights are
        // whole numbers and must match exactly.
        EXPECT_NEAR(size.width(), c.cellWidth, 1e-3);
        EXPECT_EQ(size.height(), c.cellHeight);
    }
}

// The smaller of the two scales wins and the rest is split evenly: 100 x 50 in 50 x 50 is halved
// to 50 x 25, leaving (50 - 25) / 2 = 12.5 above.
TEST(MVGenericPresetViewerSize, ImagesAreFittedWholeAndCentred) {
    EXPECT_EQ(MVGenericPresetViewerCell::imageFrame(QSize(100, 50), QSize(50, 50)), QRectF(0, 12.5, 50, 25));
    EXPECT_EQ(MVGenericPresetViewerCell::imageFrame(QSize(10, 40), QSize(50, 50)), QRectF(18.75, 0, 12.5, 50));
    // An empty image takes no room at the cell's centre.
    EXPECT_EQ(MVGenericPresetViewerCell::imageFrame(QSize(0, 0), QSize(50, 50)), QRectF(25, 25, 0, 0));
}

class Taps : public MVGenericPresetViewerDelegate {
public:
    void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) override { tapped.push_back(item); }
    std::vector<std::shared_ptr<KivPresetItem>> tapped;
};

TEST_F(PresetViewTest, TheGridLaysTheGroupOutInAsManyColumnsAsTheWidthHolds) {
    showBrowser();
    // The cells are sized for the viewport: 320 points beside the scroll bar.
    browser->resize(320 + grid()->verticalScrollBar()->width(), 700);
    QApplication::processEvents();
    // The column count and heights below hold for 320 points only, so another width ends the test
    // here.
    ASSERT_EQ(viewport()->width(), 320);
    ASSERT_EQ(browser->presetViewerController()->numberOfItems(), group()->countInSection(0));
    ASSERT_GT(group()->count(), 7);
    // Six columns put cells 0 to 5 on one line, which makes cell 6 the first of the second.
    for (int row = 1; row < 6; ++row) EXPECT_EQ(cell(row).y(), cell(0).y()) << row;
    EXPECT_GT(cell(6).y(), cell(0).y());
    EXPECT_EQ(cell(6).x(), cell(0).x());
    EXPECT_LE(cell(5).right(), 320);
    EXPECT_EQ(cell(0).height(), 52);
    EXPECT_EQ(cell(6).y() - cell(0).y(), 52 + MVGenericPresetViewerCell::Gap);
}

TEST_F(PresetViewTest, AViewerNarrowerThanOneCellShowsOneColumn) {
    QWidget window;
    window.resize(200, 300);
    // The window is its parent and deletes it.
    auto& viewer = *new MVGenericPresetViewerController(&window);
    viewer.setPresetContainer(colors());
    viewer.setGeometry(0, 0, 40 + viewer.collectionView()->verticalScrollBar()->sizeHint().width(), 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    ASSERT_EQ(viewer.collectionView()->viewport()->width(), 40);
    const QRect first = viewer.collectionView()->cellFrameAt(0), second = viewer.collectionView()->cellFrameAt(1);
    EXPECT_EQ(second.x(), first.x());
    EXPECT_GT(second.y(), first.y());
    EXPECT_GT(first.width(), 0);
}

TEST_F(PresetViewTest, AClickTellsTheDelegateAndChangesNoSelection) {
    showBrowser();
    Taps taps;
    browser->setDelegate(&taps);
    // Read before the click, to be compared with the selection after it.
    const auto selected = group()->selectedItemForActiveTool();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, cell(2).center());
    ASSERT_EQ(taps.tapped.size(), 1u);
    EXPECT_EQ(taps.tapped[0], group()->itemAtIndex(2));
    EXPECT_EQ(group()->selectedItemForActiveTool(), selected);
    // A click between cells is no click on an item.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell(0).right() + 2, cell(0).center().y()));
    EXPECT_EQ(taps.tapped.size(), 1u);
}

}  // namespace
