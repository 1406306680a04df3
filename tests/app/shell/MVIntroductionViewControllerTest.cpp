/*
 * Shows the introduction, presses Continue on its first page with a real mouse click and checks
 * which of two ways it goes. Either the completed setting is stored and the introduction goes
 * away, or a cloud page comes on top and that setting stays false. Two inputs decide this, the
 * answer of the account check and the stored flag for a storage choice, and continueWith sets both
 * before it builds the controller.
 */
#include "ShellFixtures.h"

#include "app/shell/MVIntroductionPageControllerCloud.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVIntroductionViewController.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

using shellfixtures::ShellTest;

class MVIntroductionViewControllerTest : public ShellTest {
protected:
    void TearDown() override {
        // The introduction may already be gone after Continue; the QPointer is null then, and
        // deleting null does nothing.
        delete introduction;
        // The check is static and outlives the fixture, so an empty function replaces it before
        // the next test.
        MVIntroductionPageControllerWelcome::setCloudAccountCheck({});
        ShellTest::TearDown();
    }

    // The introduction shown with a stand-in cloud page, Continue clicked.
    void continueWith(bool account, bool storageChosen) {
        MVIntroductionPageControllerWelcome::setCloudAccountCheck([account] { return account; });
        MVSettings::setBool(storageChosen, MVSettingStorageOptionChosenKey);
        introduction = new MVIntroductionViewController(view.get());
        cloudPage = new QWidget;
        // A plain widget takes the place of the cloud page under its segue identifier, so a test
        // can compare topPage() with a pointer it knows.
        introduction->addPage(MVIntroductionPageControllerWelcome::ShowCloudPageSegueIdentifier, cloudPage);
        introduction->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(introduction.data()));
        welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
        ASSERT_NE(welcome, nullptr);
        QTest::mouseClick(welcome->continueButton(), Qt::LeftButton);
    }

    // Becomes null by itself when the introduction is deleted, which lets a test ask whether it
    // still exists.
    QPointer<MVIntroductionViewController> introduction;
    QWidget* cloudPage = nullptr;
    MVIntroductionPageControllerWelcome* welcome = nullptr;
};

TEST_F(MVIntroductionViewControllerTest, WithoutACloudAccountContinuingCompletesTheIntroductionAndClosesIt) {
    continueWith(false, false);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingIntroductionCompletedKey));
    // Holds both when the introduction was deleted and when it is only hidden; the null test comes
    // first so a deleted one is not called.
    EXPECT_FALSE(introduction && introduction->isVisible());
}

TEST_F(MVIntroductionViewControllerTest, WithAnAccountAndNoStorageChoiceYetTheCloudPageFollows) {
    continueWith(true, false);
    ASSERT_TRUE(introduction);
    EXPECT_TRUE(introduction->isVisible());
    EXPECT_EQ(introduction->topPage(), cloudPage);
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingIntroductionCompletedKey));
}

TEST_F(MVIntroductionViewControllerTest, AStorageOptionChosenBeforeEndsTheIntroductionEvenWithAnAccount) {
    // The account answer is the same as in the test before; only the stored flag differs, so the
    // flag alone turns the cloud page into an ending.
    continueWith(true, true);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingIntroductionCompletedKey));
    EXPECT_FALSE(introduction && introduction->isVisible());
}

TEST_F(MVIntroductionViewControllerTest, OtherSeguesAlwaysGoAheadAndTheStoragePageIsBuiltIn) {
    MVIntroductionPageControllerWelcome::setCloudAccountCheck([] { return true; });
    introduction = new MVIntroductionViewController(view.get());
    introduction->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(introduction.data()));
    welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
    ASSERT_NE(welcome, nullptr);
    // Asking about a segue that is not the cloud page answers true, and the next check shows that
    // the question itself completes nothing.
    EXPECT_TRUE(welcome->shouldPerformSegueWithIdentifier(QStringLiteral("MVShowSomethingElse")));
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingIntroductionCompletedKey));
    QTest::mouseClick(welcome->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(introduction);
    EXPECT_NE(dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage()), nullptr);
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingIntroductionCompletedKey));
}

}  // namespace
