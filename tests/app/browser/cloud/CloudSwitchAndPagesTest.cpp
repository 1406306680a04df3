#include "CloudFixtures.h"

#include "app/browser/cloud/MVPrefICloudSwitchCell.h"
#include "app/shell/MVIntroductionPageControllerCloud.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVIntroductionViewController.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVPrefSwitchCell.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>

using cloudfixtures::CloudTest;

namespace {

// The preferences as the program shows them, with the storage row.
class CloudPreferencesTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        MVCloudController::installInApplication(*app);
        preferences = new MVPreferencesViewController(view.get());
        preferences->show();
    }
    void TearDown() override {
        delete preferences;
        MVPreferencesViewController::setStorageCellMaker({});
        MVIntroductionPageControllerWelcome::setCloudAccountCheck({});
        app->setStorageOptionHandler({});
        CloudTest::TearDown();
    }
    MVPrefICloudSwitchCell* row() const {
        return dynamic_cast<MVPrefICloudSwitchCell*>(
            preferences->cellForRowAtIndexPath(MVPreferencesViewController::StorageSection, 0));
    }
    // One tick of the row's timer, and what it set off.
    void tick() {
        MediaClock::advance(MVPrefICloudSwitchCell::UpdateInterval);
        settle();
    }

    MVPreferencesViewController* preferences = nullptr;
};

}  // namespace

TEST_F(CloudPreferencesTest, TheSwitchTurnsStorageOnAndShowsTheSetting) {
    ASSERT_NE(row(), nullptr);
    EXPECT_FALSE(row()->switchControl()->isChecked());
    cloudfixtures::write(local + "/Sketch.morvessan/Document.json", "a");

    QTest::mouseClick(row()->switchControl(), Qt::LeftButton);
    tick();
    EXPECT_TRUE(useiCloud());
    EXPECT_TRUE(row()->switchControl()->isChecked());
    EXPECT_EQ(cloudfixtures::read(cloudDocuments() + "/Sketch.morvessan/Document.json"), "a");
}

TEST_F(CloudPreferencesTest, WithoutAnAccountTheSwitchGoesBackAndSaysWhy) {
    ASSERT_TRUE(QDir(synced).removeRecursively());
    QTest::mouseClick(row()->switchControl(), Qt::LeftButton);
    EXPECT_TRUE(row()->switchControl()->isChecked());  // not corrected at once
    tick();
    EXPECT_FALSE(row()->switchControl()->isChecked());
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts().front().contains("You need to enable iCloud first"));
}

TEST_F(CloudPreferencesTest, TurningOffAndContinuingPutsTheSwitchBackOn) {
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    tick();
    ASSERT_TRUE(row()->switchControl()->isChecked());
    QTest::mouseClick(row()->switchControl(), Qt::LeftButton);
    settle();
    press(shownAlert(), "Continue Using iCloud");
    tick();
    EXPECT_TRUE(row()->switchControl()->isChecked());
    EXPECT_TRUE(useiCloud());
}

TEST_F(CloudPreferencesTest, TheRowsTimerRunsOnlyWhileTheRowIsInAWindow) {
    MVPrefICloudSwitchCell* cell = row();
    EXPECT_TRUE(cell->isTimerRunning());
    cell->setParent(nullptr);
    EXPECT_FALSE(cell->isTimerRunning());
    cell->setParent(preferences);
    EXPECT_TRUE(cell->isTimerRunning());
}

TEST_F(CloudPreferencesTest, TheWelcomePageLeadsToTheStoragePageOnlyWithAnAccountAndNoChoiceYet) {
    auto* introduction = new MVIntroductionViewController(view.get());
    introduction->show();
    auto* welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
    ASSERT_NE(welcome, nullptr);
    QTest::mouseClick(welcome->continueButton(), Qt::LeftButton);
    auto* page = dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage());
    ASSERT_NE(page, nullptr);
    delete introduction;

    MVSettings::setBool(true, MVSettingStorageOptionChosenKey);
    introduction = new MVIntroductionViewController(view.get());
    welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_FALSE(welcome->shouldPerformSegueWithIdentifier(MVIntroductionPageControllerWelcome::ShowCloudPageSegueIdentifier));
    delete introduction;
}

// The storage page: a choice is recorded, both buttons stay disabled and the delegate acts on it.
struct PageCase {
    const char* name;
    bool cloudChosen;
    bool accountThere;
    bool storageOnAfter;
};

class StoragePageTest : public CloudPreferencesTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(StoragePageTest, AChoiceIsRecordedOnceAndEndsTheIntroduction) {
    const PageCase& row = GetParam();
    if (!row.accountThere) {
        ASSERT_TRUE(QDir(synced).removeRecursively());
    }
    QPointer<MVIntroductionViewController> introduction = new MVIntroductionViewController(view.get());
    introduction->show();
    ASSERT_TRUE(introduction->performSegue(MVIntroductionPageControllerWelcome::ShowCloudPageSegueIdentifier));
    auto* page = dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage());
    ASSERT_NE(page, nullptr);
    QPushButton* chosen = row.cloudChosen ? page->cloudButton() : page->localButton();
    QProgressBar* indicator = row.cloudChosen ? page->cloudButtonIndicator() : page->localButtonIndicator();

    QTest::mouseClick(chosen, Qt::LeftButton);
    MainQueue::shared().runOne();  // the tapped look first
    EXPECT_TRUE(chosen->text().isEmpty());
    EXPECT_TRUE(indicator->isVisibleTo(page));
    MainQueue::shared().runOne();  // then the choice
    EXPECT_FALSE(page->cloudButton()->isEnabled());
    EXPECT_FALSE(page->localButton()->isEnabled());
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingStorageOptionChosenKey));
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingIntroductionCompletedKey));
    settle();

    EXPECT_EQ(useiCloud(), row.storageOnAfter);
    EXPECT_TRUE(!introduction || !introduction->isVisible());
    delete introduction.data();
}

INSTANTIATE_TEST_SUITE_P(Rows, StoragePageTest,
                         ::testing::Values(PageCase{"Local", false, true, false},
                                           PageCase{"CloudWithTheFolder", true, true, true},
                                           PageCase{"CloudWithoutTheFolder", true, false, false}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST_F(CloudTest, AnAlertWhosePresentingViewWentIsNeverShown) {
    auto presenting = std::make_unique<QWidget>();
    const auto presenter = MVCloudAlertPresenter::initWithPresentingViewController(presenting.get());
    presenter->presentLoggedOutOfiCloudAlert();
    presenting.reset();
    settle();
    EXPECT_EQ(presenter->presentedAlert(), nullptr);
    EXPECT_TRUE(presenter->describedAlerts().isEmpty());
}

TEST_F(CloudTest, AlertActionsRunOnlyForTheirButton) {
    int continued = 0;
    int local = 0;
    app->cloudAlertPresenter()->presentiCloudErrorAlert([&continued] { ++continued; }, [&local] { ++local; });
    settle();
    QMessageBox* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "iCloud Error");
    press(alert, "Use Local Storage");
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(local, 1);
    // An action without a block only closes the alert.
    app->cloudAlertPresenter()->presentiCloudErrorAlert({}, {});
    settle();
    press(shownAlert(), "Continue Using iCloud");
    settle();
    EXPECT_EQ(shownAlert(), nullptr);
}
