// The undo and redo buttons and the history list, pressed through synthesised
// mouse events under the window system, with the media clock moved by hand.
#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/shell/MVAppController.h"

#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MVUndoButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainTimer::reset();
        MediaClock::setManual(10.0);
        undoManager->setGroupsByEvent(false);
        window.resize(400, 300);
        // The main view, which shows the list as its panel.
        new MVAppController(&window);
        button = new MVUndoButton(undoManager, &window);
        button->setGeometry(300, 100, 60, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        if (button->undoController()) button->undoController()->close();
        MainTimer::reset();
        MediaClock::reset();
    }

    // A named step that counts its own undoing and redoing in `value`.
    void addStep(const QString& name, int by) {
        value += by;
        registerStep(by);
        undoManager->setActionName(name);
    }
    void registerStep(int by) {
        undoManager->registerUndo([this, by] {
            value -= by;
            // Its redo undoes the undo.
            registerStep(-by);
        });
    }
    void click() { QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20)); }
    void press() { QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20)); }
    void release(QPoint at = QPoint(30, 20)) { QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, at); }
    QStringList rows() const {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row) texts << list()->item(row)->text();
        return texts;
    }
    QListWidget* list() const { return button->undoController()->tableView(); }
    bool rowActs(int row) const { return list()->item(row)->flags().testFlag(Qt::ItemIsEnabled); }
    void pickRow(int row) {
        const QRect cell = list()->visualItemRect(list()->item(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    bool listShown() const { return button->undoController() && button->undoController()->isVisible(); }

    std::shared_ptr<UndoManager> undoManager = std::make_shared<UndoManager>();
    int value = 0;
    QWidget window;
    MVUndoButton* button = nullptr;
};

TEST_F(MVUndoButtonTest, TapsStepAndTheButtonsAreEnabledOnlyWithAStepToTake) {
    EXPECT_FALSE(button->isEnabled());
    addStep(QStringLiteral("Stroke"), 1);
    addStep(QStringLiteral("Fill"), 10);
    EXPECT_TRUE(button->isEnabled());

    click();
    EXPECT_EQ(value, 1);
    click();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(button->isEnabled());

    MVUndoButton redo(undoManager, &window);
    redo.setRedo(true);
    redo.setGeometry(10, 100, 60, 40);
    redo.show();
    EXPECT_TRUE(redo.isEnabled());
    QTest::mouseClick(&redo, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(button->isEnabled());
    // A press dragged off the button is no tap.
    press();
    release(QPoint(200, 20));
    EXPECT_EQ(value, 1);
}

TEST_F(MVUndoButtonTest, HoldingARepeatingButtonStepsAtItsPaceUntilThePointerLeaves) {
    for (int i = 0; i < 6; ++i) addStep(QStringLiteral("Dab"), 1);
    button->setLongpress(true);
    press();
    // Held until each moment after the press, the clock moving in small steps as it does on screen.
    const struct {
        double held;
        int value;
    } moments[] = {{0.09, 6}, {0.12, 5}, {0.38, 5}, {0.43, 4}, {0.53, 3}};
    double now = 0.0;
    for (const auto& m : moments) {
        for (; now < m.held; now += 0.005) MediaClock::advance(0.005);
        EXPECT_EQ(value, m.value) << "held " << m.held << " s";
    }
    // Recognised at 0.1 s, the next step 0.3 s later, then one every 0.1 s;
    // sliding off the button stops them without lifting.
    QTest::mouseMove(button, QPoint(200, 20));
    MediaClock::advance(0.5);
    EXPECT_EQ(value, 3);
    release(QPoint(200, 20));
    EXPECT_EQ(value, 3);
}

TEST_F(MVUndoButtonTest, ALongPressShowsTheHistoryAndPickingARowStepsAndRefreshesIt) {
    addStep(QStringLiteral("Stroke"), 1);
    button->setShowPopover(true);
    button->setLongpress(false);
    // Another panel of the main view goes first.
    QWidget other;
    other.resize(50, 50);
    MVAppController::sharedInstance()->presentPanel(&other, nullptr);
    ASSERT_TRUE(other.isVisible());
    press();
    MediaClock::advance(0.25);
    release();
    ASSERT_TRUE(listShown());
    EXPECT_FALSE(other.isVisible());
    // Left of the button, beside its middle.
    const QRect shown = button->undoController()->geometry();
    EXPECT_EQ(shown.size(), QSize(200, 100));
    EXPECT_EQ(shown.right() + 1, button->x());
    EXPECT_EQ(shown.center().y(), button->geometry().center().y());
    EXPECT_EQ(value, 1);
    EXPECT_EQ(rows(), QStringList({"Undo Stroke", "Redo"}));
    EXPECT_TRUE(rowActs(0));
    EXPECT_FALSE(rowActs(1));

    pickRow(0);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(listShown());
    // The rows are read again a moment after the step.
    EXPECT_EQ(rows(), QStringList({"Undo Stroke", "Redo"}));
    MediaClock::advance(0.1);
    EXPECT_EQ(rows(), QStringList({"Undo", "Redo Stroke"}));
    EXPECT_FALSE(rowActs(0));
    ASSERT_TRUE(rowActs(1));

    pickRow(1);
    EXPECT_EQ(value, 1);
    // A second long press closes the list.
    press();
    MediaClock::advance(0.25);
    release();
    EXPECT_FALSE(listShown());
}

TEST_F(MVUndoButtonTest, AnUndoTapWithNothingToUndoOpensTheListUnlessTheDocumentIsBusy) {
    button->setShowPopover(true);
    bool busy = true;
    button->setCanShowMenu([&busy] { return !busy; });
    click();
    EXPECT_FALSE(listShown());

    busy = false;
    click();
    ASSERT_TRUE(listShown());
    EXPECT_EQ(rows(), QStringList({"Undo", "Redo"}));
    EXPECT_FALSE(rowActs(0));
    EXPECT_FALSE(rowActs(1));

    // While the document is busy a row does nothing.
    addStep(QStringLiteral("Stroke"), 1);
    MediaClock::advance(0.1);
    button->undoController()->reloadData();
    busy = true;
    pickRow(0);
    EXPECT_EQ(value, 1);
}

}  // namespace
