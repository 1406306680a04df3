/*
 * Checks how the controller shows a floating panel next to a button and takes it away again, and
 * how far the application's palette reaches. Panels are plain hidden children of the main view;
 * presentPanel places and shows one, and the two dismiss calls report through their return value,
 * and one also through a completion, whether something was closed. The last test is separate and
 * compares rendered menu bar pixels under the scoped and the unscoped styling.
 */
#include "ShellFixtures.h"

#include "app/shell/MVAppController.h"
#include "app/shell/MVAppearance.h"

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>

namespace {

using shellfixtures::ShellTest;

class MVAppControllerPanelsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        source = new QPushButton(QStringLiteral("Colour"), view.get());
        // The button ends 20 points from the right edge of the 800-point view, so a panel 200 wide
        // cannot start at x = 700 and has to be shifted.
        source->setGeometry(700, 10, 80, 30);
        panel = new QWidget(view.get());
        panel->resize(200, 150);
        panel->hide();
        other = new QWidget(view.get());
        other->resize(100, 100);
        other->hide();
    }
    QPushButton* source = nullptr;
    QWidget* panel = nullptr;
    QWidget* other = nullptr;
};

TEST_F(MVAppControllerPanelsTest, APanelHangsUnderItsSourceInsideTheMainViewAndCountsAsPresented) {
    controller->presentPanel(panel, source);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), view.get());
    EXPECT_EQ(panel->y(), 40);                       // the source's bottom edge
    // QRect::right() is x + width - 1, so 799 means the panel starts at 600.
    EXPECT_EQ(panel->geometry().right(), 799);       // pushed back inside the 800-point view
    EXPECT_TRUE(controller->isPresentingModalControllers());
    // The anchor is an empty rectangle in the button's own coordinates: half of its width of 80,
    // and its full height of 30.
    EXPECT_EQ(MVAppController::calculatePopoverSourceRect(source), QRect(40, 30, 0, 0));
}

TEST_F(MVAppControllerPanelsTest, ASecondRequestForTheShownPanelClosesItAndAnotherPanelReplacesIt) {
    controller->presentPanel(panel, source);
    EXPECT_FALSE(controller->dismissControllerIfVisible(other));
    EXPECT_TRUE(controller->dismissControllerIfVisible(panel));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(controller->isPresentingModalControllers());

    controller->presentPanel(panel, source);
    // Two flags tell a completion that never ran from one that ran with false.
    bool answered = false;
    bool dismissed = false;
    EXPECT_TRUE(controller->dismissPopoverIfNecessary(false, [&](bool d) {
        answered = true;
        dismissed = d;
    }));
    EXPECT_TRUE(answered && dismissed);
    EXPECT_FALSE(panel->isVisible());
    // Nothing shown: nothing dismissed.
    EXPECT_FALSE(controller->dismissPopoverIfNecessary(false, [&](bool d) { dismissed = d; }));
    EXPECT_FALSE(dismissed);
}

TEST_F(MVAppControllerPanelsTest, ADelayedDismissalHidesThePanelAFifthOfASecondLaterAndARequestMeanwhileDismissesNothing) {
    controller->presentPanel(panel, source);
    bool dismissed = false;
    EXPECT_TRUE(controller->dismissPopoverIfNecessary(true, [&](bool d) { dismissed = d; }));
    EXPECT_TRUE(dismissed);  // told at once
    EXPECT_TRUE(panel->isVisible());
    settle(0.1);
    EXPECT_TRUE(panel->isVisible());
    // Together the two waits make 0.21 seconds, just past the delay of 0.2.
    settle(0.11);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(MVAppControllerPanelsTest, APendingDismissalMakesTheNextRequestDismissNothingOnce) {
    controller->presentPanel(panel, source);
    // A completion that asks again while the first dismissal is still pending.
    bool second = true;
    controller->dismissPopoverIfNecessary(false, [&](bool) {});
    controller->presentPanel(panel, source);
    EXPECT_TRUE(controller->dismissPopoverIfNecessary(false, [&](bool) {
        // The inner request runs inside the outer one's completion. Its result starts as true, so
        // the check below fails if this line is not reached.
        second = controller->dismissPopoverIfNecessary(false, nullptr);
    }));
    EXPECT_FALSE(second);
}

TEST_F(MVAppControllerPanelsTest, ThePaletteReachesBarsInsideTheMainViewOnlyAndTheUnscopedOneCanBeTakenBack) {
    auto* inside = new QMenuBar(view.get());
    inside->addMenu(QStringLiteral("File"));
    inside->setGeometry(0, 0, 300, 30);
    QWidget outsideWindow;
    auto* outside = new QMenuBar(&outsideWindow);
    outside->addMenu(QStringLiteral("File"));
    outside->setGeometry(0, 0, 300, 30);
    outsideWindow.resize(300, 30);
    outsideWindow.show();
    MVAppearance::setContainerClass(view.get(), QStringLiteral("MVAppController"));
    MVAppearance::applyAppearanceToMorvessanViewControllers();
    const QColor darker(MVAppearance::darkerGrayColor().rgb());
    // The sample at x = 250 lies to the right of the single short menu title, so it reads the
    // bar's background. Going through rgb() drops alpha, which keeps both sides of the comparison
    // in the same form.
    const auto background = [](QWidget* widget) { return QColor(widget->grab().toImage().pixelColor(250, 5).rgb()); };
    EXPECT_EQ(background(inside), darker);
    EXPECT_NE(background(outside), darker);

    MVAppearance::apply();
    EXPECT_EQ(background(outside), darker);
    MVAppearance::reset();
    EXPECT_NE(background(outside), darker);
    EXPECT_EQ(background(inside), darker);
    // The application object outlives this test, so a style sheet left on it would colour the
    // widgets of later tests.
    qApp->setStyleSheet(QString());
}

}  // namespace
