#include "app/shell/UIViewControllerSmartHiding.h"

#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// A panel with a table of three rows, each a label and a slider, over a
// header; the slider of the third row is being dragged.
class SmartHidingTest : public ::testing::Test {
protected:
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        for (const QString& name : {UIViewControllerDidStartSmartHiding, UIViewControllerDidEndSmartHiding}) {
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
            table->setIndexWidget(table->model()->index(row, 0), cell);
            setSmartHidingBackground(cell, QColor(10 * row, 20, 30));
            cells.push_back(cell);
        }
        setSmartHidingAlpha(table->horizontalHeader(), 0.6);
        panel.resize(300, 200);
        panel.show();
    }
    void TearDown() override { NotificationCenter::resetDefaultCenter(); }

    QWidget panel;
    QTableWidget* table = nullptr;
    std::vector<QWidget*> cells;
    std::vector<QLabel*> labels;
    std::vector<QSlider*> sliders;
    std::vector<QString> posted;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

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
    EXPECT_NEAR(smartHidingAlpha(table->horizontalHeader()), 0.6, 1e-6);  // not 1
    EXPECT_EQ(smartHidingAlpha(cells[0]), 1.0);
    EXPECT_EQ(smartHidingAlpha(labels[2]), 1.0);
    EXPECT_EQ(smartHidingBackground(cells[2]), QColor(20, 20, 30));
    EXPECT_EQ(smartHidingAlpha(sliders[2]), 1.0);
    // Restoring twice gives the same.
    smartUnhideWithArray(&panel, *records);
    EXPECT_NEAR(smartHidingAlpha(table->horizontalHeader()), 0.6, 1e-6);
}

TEST_F(SmartHidingTest, ACellWithoutBackgroundGetsNoneBack) {
    setSmartHidingBackground(cells[2], std::nullopt);
    const auto records = smartHideForView(&panel, sliders[2]);
    ASSERT_TRUE(records.has_value());
    smartUnhideWithArray(&panel, *records);
    EXPECT_FALSE(smartHidingBackground(cells[2]).has_value());
}

TEST_F(SmartHidingTest, AControlOutsideATableHidesNothingAndAnEmptyRestoreStillEnds) {
    QSlider loose(Qt::Horizontal, &panel);
    EXPECT_FALSE(smartHideForView(&panel, &loose).has_value());
    EXPECT_TRUE(posted.empty());
    smartUnhideWithArray(&panel, {});
    EXPECT_EQ(posted, std::vector<QString>{UIViewControllerDidEndSmartHiding});
}

TEST_F(SmartHidingTest, ACustomControlBesideOneTableHidesThatTableOnceAndTheButtonsBesideIt) {
    // panel > side > box > row > holder > control, with the table beside `side`.
    auto* side = new QWidget(&panel);
    auto* box = new QWidget(side);
    auto* row = new QWidget(box);
    auto* holder = new QWidget(row);
    auto* control = new QSlider(Qt::Horizontal, holder);
    auto* button = new QPushButton(QStringLiteral("Close"), &panel);
    button->show();
    const auto records = smartHideForCustomView(&panel, control);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(smartHidingAlpha(button), 0.0);
    EXPECT_EQ(smartHidingAlpha(cells[0]), 0.0);
    const auto fadedFirstCell = std::count_if(records->begin(), records->end(), [&](const MVSmartHidingRecord& r) {
        return r.view == cells[0] && r.alpha;
    });
    EXPECT_EQ(fadedFirstCell, 1);
    EXPECT_EQ(searchTableViewInView(&panel), table);
    smartUnhideWithArray(&panel, *records);
    EXPECT_EQ(smartHidingAlpha(button), 1.0);
    EXPECT_EQ(smartHidingAlpha(cells[0]), 1.0);
}

}  // namespace
