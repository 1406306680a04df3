/*
 * Exercises autosaving on a clock the tests move by hand. A test marks a change with
 * updateChangeCount, steps MediaClock and drains MainQueue so that due work can run, then looks at
 * hasUnsavedChanges and at the time reached. An open menu, a running tool gesture, an undone
 * change, a new period or a failing write is put in the way, and the time bounds tell whether the
 * autosaver waited, retried or re-armed. Times are absolute seconds from the start of a test, so a
 * second change at 300 is due from 600.
 */
#include "DocumentControllerFixtures.h"

#include "app/documents/MVDocumentAutosaver.h"
#include "app/shell/MVAppController.h"
#include "engine/graph/KivProcessingManager.h"

#include <QWidget>

using documentfixtures::ControllerTest;

namespace {

// Moves the clock in small steps, running the main queue after each, until
// `until` or the document has no unsaved changes; the time it got there.
double advanceUntilSaved(const std::shared_ptr<MVDocument>& document, double until) {
    // The flag is tested before the first step, so a document that is already saved returns the
    // current time unchanged. `until` is an absolute time, not a duration, and is also what comes
    // back when nothing was saved, which is why callers check hasUnsavedChanges as well.
    while (MediaClock::now() < until && document->hasUnsavedChanges()) {
        MediaClock::advance(0.25);
        MainQueue::shared().drain();
    }
    return MediaClock::now();
}

}  // namespace

TEST_F(ControllerTest, AChangeIsSavedOnePeriodLater) {
    const auto document = newDocument();
    ASSERT_TRUE(document);
    document->updateChangeCount(Document::ChangeDone);  // at t = 0
    EXPECT_DOUBLE_EQ(MVDocumentAutosaver::autosavingDelay(), 300);
    EXPECT_DOUBLE_EQ(MVDocumentAutosaver::autosavingTolerance(), 30);
    // Later changes do not push the save back.
    MediaClock::advance(100);
    document->updateChangeCount(Document::ChangeDone);
    const double saved = advanceUntilSaved(document, 400);
    EXPECT_FALSE(document->hasUnsavedChanges());
    // The window is the delay plus the tolerance, counted from the change at 0. Had the change at
    // 100 restarted the timer, the save would come at 400 or later and miss the upper bound.
    EXPECT_GE(saved, 300);
    EXPECT_LE(saved, 330);
    // With everything saved no timer stays armed; the next change has to start one.
    EXPECT_EQ(document->documentAutosaver()->periodicAutosavingTimer(), nullptr);
}

TEST_F(ControllerTest, AnOpenMenuMakesTheAutosaveRetryEveryFiveSeconds) {
    QWidget view;
    MVAppController app(&view);
    const auto document = newDocument();
    ASSERT_TRUE(document);
    document->updateChangeCount(Document::ChangeDone);
    app.setPresentingMenu(true);
    // The period runs out while the menu is open, so this step ends in the retry state instead of
    // a save.
    MediaClock::advance(300);
    MainQueue::shared().drain();
    EXPECT_TRUE(document->documentAutosaver()->isRetrying());
    // Each retry at 305, 310, ... finds the menu still open.
    for (int i = 0; i < 4; ++i) {
        MediaClock::advance(5);
        MainQueue::shared().drain();
        EXPECT_TRUE(document->hasUnsavedChanges());
    }
    // Four refused retries have brought the clock to 320. One pending timer shows that each retry
    // replaces the last one instead of adding to it.
    EXPECT_EQ(MainTimer::pendingCount(), 1u);
    app.setPresentingMenu(false);
    const double saved = advanceUntilSaved(document, 340);
    EXPECT_FALSE(document->hasUnsavedChanges());
    // The menu closes at 320 and the next retry is due at 325. A save made directly by
    // setPresentingMenu(false) would return exactly 320 and fail here.
    EXPECT_GT(saved, 320);
    EXPECT_LE(saved, 326);
    // The save stopped the retries.
    for (int i = 0; i < 8; ++i) MediaClock::advance(0.5), MainQueue::shared().drain();
    EXPECT_FALSE(document->documentAutosaver()->isRetrying());
    EXPECT_TRUE(app.progressAlerts().empty());
}

TEST_F(ControllerTest, AStartedGestureAlsoPostponesTheAutosave) {
    const auto document = newDocument();
    document->updateChangeCount(Document::ChangeDone);
    KivProcessingManager::sharedInstance().toolGestureStarted();
    MediaClock::advance(305);
    MainQueue::shared().drain();
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_FALSE(document->canAutosave());
    KivProcessingManager::sharedInstance().toolGestureEnded();
    EXPECT_TRUE(document->canAutosave());
    // The gesture ends at 305, so one retry interval of five seconds gives 310 as the latest time.
    EXPECT_LE(advanceUntilSaved(document, 320), 310);
    EXPECT_FALSE(document->hasUnsavedChanges());
    // The manager is shared by the whole process, so it is reset to keep gesture state out of
    // later tests.
    KivProcessingManager::resetSharedInstance();
}

TEST_F(ControllerTest, AnAutosaveWithNothingToSaveLeavesAutosaveArmedForTheNextChange) {
    const auto document = newDocument();
    document->updateChangeCount(Document::ChangeDone);
    document->updateChangeCount(Document::ChangeUndone);  // the change was taken back
    MediaClock::advance(300);
    MainQueue::shared().drain();
    ASSERT_FALSE(document->hasUnsavedChanges());

    // The first timer ran out with nothing to save. This change must start a full period of its
    // own, hence 600 to 630 below.
    document->updateChangeCount(Document::ChangeDone);  // at t = 300
    const double saved = advanceUntilSaved(document, 700);
    EXPECT_FALSE(document->hasUnsavedChanges());
    EXPECT_GE(saved, 600);
    EXPECT_LE(saved, 630);
}

TEST_F(ControllerTest, ChangingThePeriodReArmsAPendingTimerAndZeroStopsIt) {
    const auto document = newDocument();
    document->updateChangeCount(Document::ChangeDone);
    // The setting counts minutes: 1 brings the save to about 60 seconds after the change at 0. The
    // timer is already armed, so updatePeriodicAutosavingProperties has to be called for it to
    // take the new value.
    MVSettings::setInteger(1, MVSettingDocumentAutosavingPeriod);
    document->updatePeriodicAutosavingProperties();
    EXPECT_LE(advanceUntilSaved(document, 100), 61);
    EXPECT_FALSE(document->hasUnsavedChanges());

    document->updateChangeCount(Document::ChangeDone);
    MVSettings::setInteger(0, MVSettingDocumentAutosavingPeriod);
    document->updatePeriodicAutosavingProperties();
    // The time returned is of no use here, as no save is expected. Running on to 500 passes both
    // the one-minute period and the 300-second default.
    advanceUntilSaved(document, 500);
    EXPECT_TRUE(document->hasUnsavedChanges());
    // Off: a further change arms nothing.
    document->updateChangeCount(Document::ChangeDone);
    EXPECT_EQ(document->documentAutosaver()->periodicAutosavingTimer(), nullptr);
}

TEST_F(ControllerTest, AFailedAutosaveIsSaidOnceInTheWindowAndTriedAgainAPeriodLater) {
    QWidget view;
    MVAppController app(&view);
    const auto document = newDocument();
    ASSERT_TRUE(document);
    auto& image = dynamic_cast<documentfixtures::WrappedImage&>(*document->image());
    image.failWrites = true;  // the disk is full from now on
    document->updateChangeCount(Document::ChangeDone);
    MediaClock::advance(300);
    MainQueue::shared().drain();
    // One more second in small steps gives the failed write time to report back and put up its
    // notice.
    for (int i = 0; i < 4; ++i) MediaClock::advance(0.25), MainQueue::shared().drain();
    ASSERT_TRUE(document->hasUnsavedChanges());
    // Not a dialog in the painter's way: a notice in the window.
    EXPECT_TRUE(app.progressAlerts().empty());
    ASSERT_TRUE(app.isInfoBarVisible());
    const QString notice = app.infoBarView()->text();
    EXPECT_TRUE(notice.contains("could not be autosaved")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("No space left on device")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("still in memory")) << notice.toStdString();
    // Hidden by hand so that a repeated notice after the second failure would be noticed.
    app.hideInfoBar();

    // Nothing changes any more; the next period tries again, and says nothing new.
    EXPECT_NE(document->documentAutosaver()->periodicAutosavingTimer(), nullptr);
    MediaClock::advance(300);
    MainQueue::shared().drain();
    for (int i = 0; i < 4; ++i) MediaClock::advance(0.25), MainQueue::shared().drain();
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_FALSE(app.isInfoBarVisible());

    // The disk has room again: the period after saves, and a later failure is said again.
    image.failWrites = false;
    const double saved = advanceUntilSaved(document, 1300);
    EXPECT_FALSE(document->hasUnsavedChanges());
    // The second attempt failed at about 601, so the third is due at about 901; the rest is slack.
    EXPECT_LE(saved, 905);
    // The successful save ended the run of failures, so this new one must bring the notice back.
    image.failWrites = true;
    document->updateChangeCount(Document::ChangeDone);
    MediaClock::advance(300);
    MainQueue::shared().drain();
    for (int i = 0; i < 4; ++i) MediaClock::advance(0.25), MainQueue::shared().drain();
    EXPECT_TRUE(app.isInfoBarVisible());
}
