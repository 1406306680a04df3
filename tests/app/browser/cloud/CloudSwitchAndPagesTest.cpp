/*
 * Tests the user-facing side of synced storage: the switch and folder rows of the preferences, the
 * introduction's storage page and the cloud alerts. Everything runs on the manual queues and clock
 * of CloudTest, so a click only starts something; tick(), settle() or runOne() carries it on
 * before the result is checked. Results are read from the stored settings, the files in the local
 * and synced folders, and the alerts asked for. CloudPreferencesTest adds the preferences, and the
 * parameterized fixtures build on it with one table of cases each.
 */
#include "CloudFixtures.h"

#include "app/browser/cloud/MVPrefCloudFolderCell.h"
#include "app/browser/cloud/MVPrefICloudSwitchCell.h"
#include "app/shell/MVIntroductionPageControllerCloud.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVIntroductionViewController.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVPrefSwitchCell.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using cloudfixtures::CloudTest;

namespace {

// The preferences as the program shows them, with the storage row.
class CloudPreferencesTest : public CloudTest {
protected:
    // The cloud controller is installed before the preferences are made, so that the storage
    // section has its cloud rows when a test asks for them.
    void SetUp() override {
        CloudTest::SetUp();
        MVCloudController::installInApplication(*app);
        preferences = new MVPreferencesViewController(view.get());
        preferences->show();
    }
    // The preferences go while their parent view still exists. The two static hooks belong to no
    // object and would reach into the next test if not cleared, and the handler is cleared while
    // app is still alive, as the base class destroys it.
    void TearDown() override {
        delete preferences;
        MVPreferencesViewController::setStorageCellsMaker({});
        MVIntroductionPageControllerWelcome::setCloudAccountCheck({});
        app->setStorageOptionHandler({});
        CloudTest::TearDown();
    }
    MVPrefICloudSwitchCell* row() const {
        // The cast gives null when the cell is of another kind, which the first test checks for.
        return dynamic_cast<MVPrefICloudSwitchCell*>(
            preferences->cellForRowAtIndexPath(MVPreferencesViewController::StorageSection, 0));
    }
    // One tick of the row's timer, and what it set off.
    void tick() {
        // The switch is brought into line with the setting by the row's timer, so a test has to
        // let one full interval pass. settle() then runs the file operations and alerts that this
        // started.
        MediaClock::advance(MVPrefICloudSwitchCell::UpdateInterval);
        settle();
    }

    MVPreferencesViewController* preferences = nullptr;
};

}  // namespace

TEST_F(CloudPreferencesTest, TheSwitchTurnsStorageOnAndShowsTheSetting) {
    ASSERT_NE(row(), nullptr);
    EXPECT_FALSE(row()->switchControl()->isChecked());
    // The document exists locally before the switch is turned, so its arrival in the synced folder
    // shows that turning storage on moves existing work.
    cloudfixtures::write(local + "/Sketch.morvessan/Document.json", "a");

    QTest::mouseClick(row()->switchControl(), Qt::LeftButton);
    tick();
    EXPECT_TRUE(useiCloud());
    EXPECT_TRUE(row()->switchControl()->isChecked());
    EXPECT_EQ(cloudfixtures::read(cloudDocuments() + "/Sketch.morvessan/Document.json"), "a");
}

TEST_F(CloudPreferencesTest, WithoutAnAccountTheSwitchGoesBackAndSaysWhy) {
    // The synced folder stands for the account: with the folder gone, there is none to sign in to.
    ASSERT_TRUE(QDir(synced).removeRecursively());
    QTest::mouseClick(row()->switchControl(), Qt::LeftButton);
    EXPECT_TRUE(row()->switchControl()->isChecked());  // not corrected at once
    tick();
    EXPECT_FALSE(row()->switchControl()->isChecked());
    // ASSERT ends the test here if the list is empty, before front() is called on it.
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts().front().contains("You need to turn on the synced folder first"));
}

TEST_F(CloudPreferencesTest, TurningOffAndContinuingPutsTheSwitchBackOn) {
    // The setting is changed behind the row's back, so the switch can follow it only through the
    // timer.
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    tick();
    ASSERT_TRUE(row()->switchControl()->isChecked());
    QTest::mouseClick(row()->switchControl(), Qt::LeftButton);
    // The alert is presented from queued work. Before this call shownAlert() may still be null,
    // and press() would fail.
    settle();
    press(shownAlert(), "Continue Using Synced Folder");
    tick();
    EXPECT_TRUE(row()->switchControl()->isChecked());
    EXPECT_TRUE(useiCloud());
}

TEST_F(CloudPreferencesTest, TheRowsTimerRunsOnlyWhileTheRowIsInAWindow) {
    MVPrefICloudSwitchCell* cell = row();
    EXPECT_TRUE(cell->isTimerRunning());
    // Without a parent the cell is in no window and nobody owns it. Giving it back below restarts
    // the timer and also lets the preferences delete it again.
    cell->setParent(nullptr);
    EXPECT_FALSE(cell->isTimerRunning());
    cell->setParent(preferences);
    EXPECT_TRUE(cell->isTimerRunning());
}

// The synced folder's row, with the directory dialog replaced by the test's answer.
struct FolderCase {
    // Used as the test's name suffix, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    const char* chosen;  // a folder under the test's root; "" cancels the dialog
    bool made;           // the test makes the folder before it is chosen
    // Compared with the whole list of alerts asked for, so an empty list means that no alert may
    // appear.
    QStringList alerts;
    bool storageOnAfter;
    const char* tokenAfter;
};

class CloudFolderRowTest : public CloudPreferencesTest, public ::testing::WithParamInterface<FolderCase> {
protected:
    // The chooser is static, and the tests install lambdas that capture their locals by reference.
    // Clearing it keeps a later click from calling into a finished test.
    void TearDown() override {
        MVPrefCloudFolderCell::setFolderChooser({});
        CloudPreferencesTest::TearDown();
    }
    MVPrefCloudFolderCell* folderRow() const {
        // Row 1 of the storage section, below the switch in row 0.
        return dynamic_cast<MVPrefCloudFolderCell*>(
            preferences->cellForRowAtIndexPath(MVPreferencesViewController::StorageSection, 1));
    }
};

TEST_P(CloudFolderRowTest, ChoosingAFolderGoesThroughTheAccountCheck) {
    const FolderCase& row = GetParam();
    // The case starts signed in: the availability check is the first to ask for an identity, so
    // the generator answers "account-1".
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    (void)cloud->checkiCloudAvailability();
    settle();
    ASSERT_EQ(cloud->iCloudToken(), "account-1");
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);
    ASSERT_NE(folderRow(), nullptr);
    EXPECT_EQ(folderRow()->folderLabel()->toolTip(), QDir::toNativeSeparators(synced));

    const QString chosen = QString::fromLatin1(row.chosen).isEmpty() ? QString() : root.filePath(row.chosen);
    if (row.made) {
        ASSERT_TRUE(QDir().mkpath(chosen));
    }
    // Written after the sign-in has settled, so the document is still local when the folder is
    // chosen and only that choice can move it.
    cloudfixtures::write(local + "/Later.morvessan/Document.json", "later");
    QStringList asked;
    MVPrefCloudFolderCell::setFolderChooser([&](QWidget*, const QString& current) {
        asked << current;
        return chosen;
    });
    QTest::mouseClick(folderRow()->chooseButton(), Qt::LeftButton);
    settle();

    EXPECT_EQ(asked, QStringList{synced});  // the dialog starts at the folder in use
    // A cancelled dialog leaves the old folder in use. An unreachable folder is still stored as
    // the setting, though storage is turned off.
    const QString inUse = chosen.isEmpty() ? synced : chosen;
    EXPECT_EQ(MVSettings::objectForKey(MVSettingCloudFolderKey).toString(), inUse);
    EXPECT_EQ(folderRow()->folderLabel()->toolTip(), QDir::toNativeSeparators(inUse));
    EXPECT_EQ(alerts(), row.alerts);
    EXPECT_EQ(useiCloud(), row.storageOnAfter);
    EXPECT_EQ(cloud->iCloudToken(), QByteArray(row.tokenAfter));
    // Only a reachable new folder takes the local document in.
    const bool movedIn = row.made && row.storageOnAfter;
    // For "Other Synced" both conditions hold, so the file reads "later" in the new folder and is
    // missing locally. After cancelling, storage stays on but made is false, so the document is
    // expected to stay where it was.
    EXPECT_EQ(cloudfixtures::read(inUse + "/Documents/Later.morvessan/Document.json"),
              movedIn ? QByteArray("later") : QByteArray("<missing>"));
    EXPECT_EQ(cloudfixtures::read(local + "/Later.morvessan/Document.json"),
              movedIn ? QByteArray("<missing>") : QByteArray("later"));
    // The folder left keeps its identity.
    EXPECT_EQ(cloudfixtures::read(synced + "/.morvessan-account"), "account-1");
}

// Return typed into another field of the preferences (the undo steps) is
// that field's own; it must not press "Choose..." as the dialog's default.
TEST_F(CloudFolderRowTest, ReturnInAnotherFieldDoesNotOpenTheFolderDialog) {
    ASSERT_NE(folderRow(), nullptr);
    int asked = 0;
    // Counts the calls in place of a real dialog, which would block the test; the null string it
    // returns counts as cancelling.
    MVPrefCloudFolderCell::setFolderChooser([&](QWidget*, const QString&) {
        ++asked;
        return QString();
    });
    auto* field = preferences->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(asked, 0);
    // A QDialog may press an auto-default button when Return is typed in another field, so the
    // flag itself is checked too.
    EXPECT_FALSE(folderRow()->chooseButton()->autoDefault());
}

// "Other Synced" has no identity yet, so the generator's second answer, "account-2", becomes its
// token. "Unmounted Drive" is never made, which is what makes it unreachable. The expected alert
// is its title and message joined by a line break.
INSTANTIATE_TEST_SUITE_P(
    Rows, CloudFolderRowTest,
    ::testing::Values(FolderCase{"AnotherFolderIsAnotherAccount", "Other Synced", true, {}, true, "account-2"},
                      FolderCase{"AnUnreachableFolderSignsOut", "Unmounted Drive", false,
                                 {QStringLiteral("You're Not Using the Synced Folder\nYour documents were removed from this "
                                                 "Computer but remain stored in the synced folder.")},
                                 false, ""},
                      FolderCase{"CancellingChangesNothing", "", false, {}, true, "account-1"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(CloudPreferencesTest, TheWelcomePageLeadsToTheStoragePageOnlyWithAnAccountAndNoChoiceYet) {
    auto* introduction = new MVIntroductionViewController(view.get());
    introduction->show();
    auto* welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
    ASSERT_NE(welcome, nullptr);
    QTest::mouseClick(welcome->continueButton(), Qt::LeftButton);
    auto* page = dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage());
    ASSERT_NE(page, nullptr);
    delete introduction;

    // With a choice already stored, the welcome page must refuse the step. It is asked directly,
    // without a click, and on a new introduction, since the first has already moved on to the
    // storage page.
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
    // True only when the cloud button is chosen and the folder exists; choosing the cloud without
    // a folder ends with storage off.
    bool storageOnAfter;
};

class StoragePageTest : public CloudPreferencesTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(StoragePageTest, AChoiceIsRecordedOnceAndEndsTheIntroduction) {
    const PageCase& row = GetParam();
    if (!row.accountThere) {
        ASSERT_TRUE(QDir(synced).removeRecursively());
    }
    // The introduction may delete itself once the choice is made. QPointer then turns null, so the
    // check and the delete at the end work in either case.
    QPointer<MVIntroductionViewController> introduction = new MVIntroductionViewController(view.get());
    introduction->show();
    // Goes to the storage page without the welcome page's button, so the case without a synced
    // folder gets there as well.
    ASSERT_TRUE(introduction->performSegue(MVIntroductionPageControllerWelcome::ShowCloudPageSegueIdentifier));
    auto* page = dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage());
    ASSERT_NE(page, nullptr);
    QPushButton* chosen = row.cloudChosen ? page->cloudButton() : page->localButton();
    QProgressBar* indicator = row.cloudChosen ? page->cloudButtonIndicator() : page->localButtonIndicator();

    QTest::mouseClick(chosen, Qt::LeftButton);
    // The queue is run one call at a time because settle() would run both steps, and the tapped
    // look in between could not be seen.
    MainQueue::shared().runOne();  // the tapped look first
    EXPECT_TRUE(chosen->text().isEmpty());
    EXPECT_TRUE(indicator->isVisibleTo(page));
    MainQueue::shared().runOne();  // then the choice
    // Both buttons are disabled, not just the one clicked, so a second click cannot record another
    // choice.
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
    // The alert has been asked for but not yet shown. Destroying its view before the queue runs
    // must drop it, so it is not even listed among the described alerts.
    presenting.reset();
    settle();
    EXPECT_EQ(presenter->presentedAlert(), nullptr);
    EXPECT_TRUE(presenter->describedAlerts().isEmpty());
}

TEST_F(CloudTest, AlertActionsRunOnlyForTheirButton) {
    int continued = 0;
    int local = 0;
    // Two separate counters show which block ran: after "Use Local Storage" they must stand at 0
    // and 1.
    app->cloudAlertPresenter()->presentiCloudErrorAlert([&continued] { ++continued; }, [&local] { ++local; });
    settle();
    QMessageBox* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Synced Folder Error");
    press(alert, "Use Local Storage");
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(local, 1);
    // An action without a block only closes the alert.
    app->cloudAlertPresenter()->presentiCloudErrorAlert({}, {});
    // The second alert comes up only when the queue runs, so it has to settle before its button
    // can be pressed.
    settle();
    press(shownAlert(), "Continue Using Synced Folder");
    settle();
    EXPECT_EQ(shownAlert(), nullptr);
}
