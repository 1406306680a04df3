#include "app/panels/options/MVOptionsBarScroller.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window as the program lays it out: the options bar in the top toolbar and
// a column of fixed width on the right, 800 px wide.
class MVOptionsBarScrollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        auto* top = new QToolBar(window.get());
        top->setMovable(false);
        window->addToolBar(Qt::TopToolBarArea, top);
        bar = new QWidget;
        row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        first = new QPushButton(QStringLiteral("First"));
        row->addWidget(first);
        scroller = new MVOptionsBarScroller(bar);
        top->addWidget(scroller);
        right = new QToolBar(window.get());
        right->setMovable(false);
        auto* column = new QWidget;
        column->setFixedSize(96, 300);
        right->addWidget(column);
        window->addToolBar(Qt::RightToolBarArea, right);
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    // Controls as wide as `width` together at the end of the bar.
    QPushButton* addWide(int width) {
        auto* wide = new QPushButton(QStringLiteral("Wide"));
        wide->setMinimumWidth(width);
        row->addWidget(wide);
        settle();
        return wide;
    }
    static void settle() {
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }
    int barHeight() const { return bar->sizeHint().height(); }
    bool rightColumnInside() const { return window->rect().contains(right->geometry()); }

    std::unique_ptr<QMainWindow> window;
    QWidget* bar = nullptr;
    QHBoxLayout* row = nullptr;
    QPushButton* first = nullptr;
    MVOptionsBarScroller* scroller = nullptr;
    QToolBar* right = nullptr;
};

TEST_F(MVOptionsBarScrollerTest, ABarThatFitsLooksAsItselfWithoutAScrollBar) {
    EXPECT_FALSE(scroller->isScrolling());
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_EQ(scroller->height(), barHeight());
    EXPECT_TRUE(rightColumnInside());
}

// Wider controls than the window leaves scroll under a scroll bar; the window
// keeps its width and its right column; taking them away again ends the scrolling.
TEST_F(MVOptionsBarScrollerTest, ControlsWiderThanTheWindowScrollAndLeaveTheWindowAsItIs) {
    QPushButton* wide = addWide(1600);
    EXPECT_EQ(window->width(), 800);
    EXPECT_LE(window->minimumSizeHint().width(), 800);
    EXPECT_TRUE(rightColumnInside());
    EXPECT_TRUE(scroller->isScrolling());
    QScrollBar* scrollBar = scroller->horizontalScrollBar();
    ASSERT_TRUE(scrollBar->isVisible());
    // The scroll bar has room of its own below the controls.
    EXPECT_EQ(scroller->height(), barHeight() + scrollBar->sizeHint().height());
    EXPECT_GE(scroller->viewport()->height(), barHeight());

    // The last control can be scrolled into view.
    scrollBar->setValue(scrollBar->maximum());
    settle();
    const QRect shown(wide->mapTo(scroller->viewport(), QPoint(0, 0)), wide->size());
    EXPECT_EQ(shown.right(), scroller->viewport()->rect().right());

    delete wide;
    settle();
    EXPECT_FALSE(scroller->isScrolling());
    EXPECT_EQ(scroller->height(), barHeight());
}

}  // namespace
