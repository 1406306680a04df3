/*
 * Checks that hiding the surroundings of a dragged control, and showing them again, leaves the
 * widgets as they were. Two panels serve for it: one with an item table whose rows are index
 * widgets, one with rows laid out in a scroll area. The hiding call returns optional records, the
 * tests read opacities and backgrounds back through the smart hiding getters, and the same records
 * then go to smartUnhideWithArray. Both fixtures reset the shared notification centre before and
 * after a test, so that the names one test collects are not mixed with another's.
 */
#include "app/shell/UIViewControllerSmartHiding.h"

#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QSlider>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// A panel with a table of three rows, each a label and a slider, over a
// header; the slider of the third row is being dragged.
class SmartHidingTest : public ::testing::Test {
protected:
    // The observers are added after the reset, so they sit on the centre that the test body will
    // use. The starting values differ on purpose: the header is not fully opaque and the rows have
    // different colours, so a restore that merely wrote defaults would not match.
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        for (const QString& name : {UIViewControllerDidStartSmartHiding, UIViewControllerDidEndSmartHiding}) {
            // Names are appended as they arrive, so posted.back() is the latest notification and
            // the whole vector shows the order.
            NotificationCenter::defaultCenter()->addObserver(
                this, name, nullptr, [this](const Notification& n) { posted.push_back(n.name()); }, alive);
        }
        table = new QTableWidget(3, 1, &panel);
        table->setHorizontalHeaderLabels({QStringLiteral("Brush")});
        for (int row = 0; row < 3; ++row) {
            auto* cell = new QWidget;
            auto* layout = new QHBoxLayout(cell);
            labels.push_back(new QLabel(QStringLiteral("Size"), cell));
            sliders.push_back(new QSlider(Qt::Horizontal, cell));
            layout->addWidget(labels.back());
            layout->addWidget(sliders.back());
            // The table takes ownership of the cell here, so the vectors keep plain pointers that
            // are valid only while the table lives.
            table->setIndexWidget(table->model()->index(row, 0), cell);
            // Red depends on the row: the third row gets 10 * 2 = 20, hence the QColor(20, 20, 30)
            // expected after the restore.
            setSmartHidingBackground(cell, QColor(10 * row, 20, 30));
            cells.push_back(cell);
        }
        setSmartHidingAlpha(table->horizontalHeader(), 0.6);
        panel.resize(300, 200);
        panel.show();
    }
    void TearDown() override { NotificationCenter::resetDefaultCenter(); }

    // Owns the table and, through it, the cells, labels and sliders; the pointers below own
    // nothing.
    QWidget panel;
    QTableWidget* table = nullptr;
    std::vector<QWidget*> cells;
    std::vector<QLabel*> labels;
    std::vector<QSlider*> sliders;
    std::vector<QString> posted;
    // Handed to the centre with each observer. It goes away together with the fixture that the
    // callbacks capture.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

// The cell around the slider must stay at opacity 1, since fading it would fade the slider inside
// it as well. It loses its background instead, and its label is faded on its own.
TEST_F(SmartHidingTest, EverythingAroundTheDraggedSliderFadesAndComesBackExactly) {
    const auto records = smartHideForView(&panel, sliders[2]);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(posted, std::vector<QString>{UIViewControllerDidStartSmartHiding});
    EXPECT_EQ(smartHidingAlpha(table->horizontalHeader()), 0.0);
    EXPECT_EQ(smartHidingAlpha(cells[0]), 0.0);
    EXPECT_EQ(smartHidingAlpha(cells[1]), 0.0);
    EXPECT_EQ(smartHidingAlpha(labels[2]), 0.0);
    EXPECT_EQ(smartHidingAlpha(cells[2]), 1.0);
    EXPECT_EQ(smartHidingAlpha(sliders[2]), 1.0);
    EXPECT_FALSE(smartHidingBackground(cells[2]).has_value());

    smartUnhideWithArray(&panel, *records);
    EXPECT_EQ(posted.back(), UIViewControllerDidEndSmartHiding);
    // 0.6 has no exact binary form, so it is compared with a tolerance, while 0 and 1 are exact
    // and compared directly.
    EXPECT_NEAR(smartHidingAlpha(table->horizontalHeader()), 0.6, 1e-6);  // not 1
    EXPECT_EQ(smartHidingAlpha(cells[0]), 1.0);
    EXPECT_EQ(smartHidingAlpha(labels[2]), 1.0);
    EXPECT_EQ(smartHidingBackground(cells[2]), QColor(20, 20, 30));
    EXPECT_EQ(smartHidingAlpha(sliders[2]), 1.0);
    // Restoring twice gives the same.
    smartUnhideWithArray(&panel, *records);
    EXPECT_NEAR(smartHidingAlpha(table->horizontalHeader()), 0.6, 1e-6);
}

// No background is a state of its own: the record must bring back nullopt, not some colour that
// stands for it.
TEST_F(SmartHidingTest, ACellWithoutBackgroundGetsNoneBack) {
    setSmartHidingBackground(cells[2], std::nullopt);
    const auto records = smartHideForView(&panel, sliders[2]);
    ASSERT_TRUE(records.has_value());
    smartUnhideWithArray(&panel, *records);
    EXPECT_FALSE(smartHidingBackground(cells[2]).has_value());
}

// Hiding that finds no table returns nullopt and posts nothing, yet a restore from an empty list
// still posts the end. An observer can therefore see an end without a start before it.
TEST_F(SmartHidingTest, AControlOutsideATableHidesNothingAndAnEmptyRestoreStillEnds) {
    // Lives on the stack although it has a parent. It is destroyed before the panel and leaves the
    // panel's children then, so it is not deleted twice.
    QSlider loose(Qt::Horizontal, &panel);
    EXPECT_FALSE(smartHideForView(&panel, &loose).has_value());
    EXPECT_TRUE(posted.empty());
    smartUnhideWithArray(&panel, {});
    EXPECT_EQ(posted, std::vector<QString>{UIViewControllerDidEndSmartHiding});
}

// The control sits five levels below the panel and in no table at all; the table is found as a
// neighbour of its outermost ancestor, `side`. A plain slider stands in for the custom control.
TEST_F(SmartHidingTest, ACustomControlBesideOneTableHidesThatTableOnceAndTheButtonsBesideIt) {
    // panel > side > box > row > holder > control, with the table beside `side`.
    auto* side = new QWidget(&panel);
    auto* box = new QWidget(side);
    auto* row = new QWidget(box);
    auto* holder = new QWidget(row);
    auto* control = new QSlider(Qt::Horizontal, holder);
    auto* button = new QPushButton(QStringLiteral("Close"), &panel);
    // The panel is already visible, and a child added to a visible parent stays hidden until it is
    // shown itself.
    button->show();
    const auto records = smartHideForCustomView(&panel, control);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(smartHidingAlpha(button), 0.0);
    EXPECT_EQ(smartHidingAlpha(cells[0]), 0.0);
    // A second opacity record for this cell, taken after it had faded, would hold 0 as the former
    // value and spoil the restore.
    const auto fadedFirstCell = std::count_if(records->begin(), records->end(), [&](const MVSmartHidingRecord& r) {
        return r.view == cells[0] && r.alpha;
    });
    EXPECT_EQ(fadedFirstCell, 1);
    // Asked while the hiding is still in force, so the table is found although its rows are faded.
    EXPECT_EQ(searchTableViewInView(&panel), table);
    smartUnhideWithArray(&panel, *records);
    EXPECT_EQ(smartHidingAlpha(button), 1.0);
    EXPECT_EQ(smartHidingAlpha(cells[0]), 1.0);
}

// The pages' kind of table: rows laid in a scroll area's content under a
// section title, each row a cell whose content widget holds a title, a field
// and a slider. The page sits in a bar of the panel, after which come a
// second table and a button.
class ScrollAreaSmartHidingTest : public ::testing::Test {
protected:
    // Each cell has a content widget between itself and its controls, so the hiding has to look
    // more than one level down to reach the title.
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        auto* layout = new QVBoxLayout(&panel);
        page = new QWidget(&panel);
        auto* pageLayout = new QVBoxLayout(page);
        scroll = new QScrollArea(page);
        setSmartHidingBackground(scroll, QColor(64, 64, 64));
        pageLayout->addWidget(scroll);
        auto* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        section = new QLabel(QStringLiteral("Layer"), rows);
        rowsLayout->addWidget(section);
        for (int row = 0; row < 2; ++row) {
            auto* cell = new QWidget(rows);
            auto* content = new QWidget(cell);
            auto* contentLayout = new QHBoxLayout(content);
            titles.push_back(new QLabel(QStringLiteral("Opacity"), content));
            fields.push_back(new QLineEdit(content));
            sliders.push_back(new QSlider(Qt::Horizontal, content));
            for (QWidget* control : {static_cast<QWidget*>(titles.back()), static_cast<QWidget*>(fields.back()),
                                     static_cast<QWidget*>(sliders.back())})
                contentLayout->addWidget(control);
            setSmartHidingBackground(cell, QColor(64, 64, 64));
            rowsLayout->addWidget(cell);
            cells.push_back(cell);
        }
        // The rows widget was made without a parent and now belongs to the scroll area. It is
        // handed over after its layout is set, because a layout added later would leave it without
        // a proper size.
        scroll->setWidget(rows);
        layout->addWidget(page);
        other = new QTableWidget(2, 1, &panel);
        for (int row = 0; row < 2; ++row) {
            otherCells.push_back(new QWidget);
            other->setIndexWidget(other->model()->index(row, 0), otherCells.back());
        }
        layout->addWidget(other);
        button = new QPushButton(QStringLiteral("Lock"), &panel);
        layout->addWidget(button);
        // Unlike the 64 grey of the scroll area and rows, so a colour given back to the wrong
        // widget is noticed.
        setSmartHidingBackground(&panel, QColor(40, 40, 40));
        panel.resize(300, 400);
        panel.show();
    }
    void TearDown() override { NotificationCenter::resetDefaultCenter(); }

    // Every faded widget at its former opacity and every background back.
    void expectAsBefore() const {
        // The list serves both tests, so after the plain hiding it also confirms that the second
        // table's cells and the button are at 1. The class name in the message tells which widget
        // failed.
        for (QWidget* view : {static_cast<QWidget*>(section), cells[0], cells[1], otherCells[0], otherCells[1],
                              static_cast<QWidget*>(titles[0]), static_cast<QWidget*>(titles[1]),
                              static_cast<QWidget*>(button)})
            EXPECT_EQ(smartHidingAlpha(view), 1.0) << view->metaObject()->className();
        EXPECT_EQ(smartHidingBackground(cells[1]), QColor(64, 64, 64));
        EXPECT_EQ(smartHidingBackground(&panel), QColor(40, 40, 40));
    }

    QWidget panel;
    QWidget* page = nullptr;
    QScrollArea* scroll = nullptr;
    QLabel* section = nullptr;
    std::vector<QWidget*> cells;
    std::vector<QLabel*> titles;
    std::vector<QLineEdit*> fields;
    std::vector<QSlider*> sliders;
    QTableWidget* other = nullptr;
    std::vector<QWidget*> otherCells;
    QPushButton* button = nullptr;
};

// The dragged slider's row keeps its opacity, its field and the slider, and gives up its title and
// background. The backgrounds behind it go too, those of the scroll area and its viewport.
TEST_F(ScrollAreaSmartHidingTest, AroundASliderInARowTheOtherRowsTheTitlesAndTheSectionFadeButTheFieldStays) {
    const auto records = smartHideForView(&panel, sliders[1]);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(smartHidingAlpha(cells[0]), 0.0);
    EXPECT_EQ(smartHidingAlpha(section), 0.0);
    EXPECT_EQ(smartHidingAlpha(titles[1]), 0.0);
    EXPECT_EQ(smartHidingAlpha(cells[1]), 1.0);
    EXPECT_EQ(smartHidingAlpha(fields[1]), 1.0);
    EXPECT_EQ(smartHidingAlpha(sliders[1]), 1.0);
    EXPECT_FALSE(smartHidingBackground(cells[1]).has_value());
    // The viewport is a widget of its own inside the scroll area, so each of the two has a
    // background to clear and to restore.
    EXPECT_FALSE(smartHidingBackground(scroll->viewport()).has_value());
    EXPECT_FALSE(smartHidingBackground(scroll).has_value());
    // Beside its own table the plain hiding leaves the panel alone.
    EXPECT_EQ(smartHidingAlpha(otherCells[0]), 1.0);
    smartUnhideWithArray(&panel, *records);
    expectAsBefore();
    // The fixture gives the viewport no colour, so the test asks only that some background is
    // back, without naming it.
    EXPECT_TRUE(smartHidingBackground(scroll->viewport()).has_value());
    EXPECT_EQ(smartHidingBackground(scroll), QColor(64, 64, 64));
    // Opaque again, a row keeps no effect of the hiding's.
    EXPECT_EQ(cells[0]->graphicsEffect(), nullptr);
    EXPECT_EQ(section->graphicsEffect(), nullptr);
}

// The custom hiding goes further than the plain one: it also fades what follows the page in the
// panel, and clears the panel's own background and that of the second table's viewport.
TEST_F(ScrollAreaSmartHidingTest, InABarTheNeighboursFadeOnceAndAllComeBack) {
    const auto records = smartHideForCustomView(&panel, sliders[1]);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(smartHidingAlpha(cells[0]), 0.0);
    EXPECT_EQ(smartHidingAlpha(otherCells[0]), 0.0);
    EXPECT_EQ(smartHidingAlpha(otherCells[1]), 0.0);
    EXPECT_EQ(smartHidingAlpha(button), 0.0);
    EXPECT_EQ(smartHidingAlpha(sliders[1]), 1.0);
    EXPECT_FALSE(smartHidingBackground(&panel).has_value());
    EXPECT_FALSE(smartHidingBackground(other->viewport()).has_value());
    // The row beside the slider is recorded once, at its opacity before the hiding.
    const auto recordsOfFirstRow = std::count_if(records->begin(), records->end(), [&](const MVSmartHidingRecord& r) {
        return r.view == cells[0] && r.alpha;
    });
    EXPECT_EQ(recordsOfFirstRow, 1);
    smartUnhideWithArray(&panel, *records);
    expectAsBefore();
}

}  // namespace
